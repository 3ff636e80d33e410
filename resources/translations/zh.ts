<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>installer::ui::start_page</name>
    <message>
        <source>Install</source>
        <translation>安装</translation>
    </message>
    <message>
        <source>Cloud storage of history and files</source>
        <translation>聊天记录和文件的云存储</translation>
    </message>
    <message>
        <source>Full sync with mobile</source>
        <translation>与手机完全同步</translation>
    </message>
</context>
<context>
    <name>installer::ui::progress_page</name>
    <message>
        <source>High-quality videocalls and screen sharing</source>
        <translation>高清视频通话和屏幕共享</translation>
    </message>
</context>
<context>
    <name>installer::ui::error_page</name>
    <message>
        <source>Houston, we have a problem</source>
        <translation>休斯敦，我们遇到了问题</translation>
    </message>
    <message>
        <source>Error code: </source>
        <translation>错误代码: </translation>
    </message>
    <message>
        <source>Write to developer</source>
        <translation>联系开发者</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>write_to_uninstall</name>
    <message>
        <source>version</source>
        <translation>版本</translation>
    </message>
</context>
<context>
    <name>product</name>
    <message>
        <source>Zintra Setup</source>
        <translation>Zintra 安装程序</translation>
    </message>
    <message>
        <source>Pelmar Setup</source>
        <translation>Pelmar 安装程序</translation>
    </message>
    <message>
        <source>Corvane Setup</source>
        <translation>Corvane 安装程序</translation>
    </message>
    <message>
        <source>Messenger Setup</source>
        <translation>Messenger 安装程序</translation>
    </message>
    <message>
        <source>Failed to install Zintra</source>
        <translation>无法安装 Zintra</translation>
    </message>
    <message>
        <source>Failed to install Pelmar</source>
        <translation>无法安装 Pelmar</translation>
    </message>
    <message>
        <source>Failed to install Corvane</source>
        <translation>无法安装 Corvane</translation>
    </message>
    <message>
        <source>Failed to install Messenger</source>
        <translation>无法安装 Messenger</translation>
    </message>
    <message>
        <source>Zintra for desktop is</source>
        <translation>桌面版 Zintra 提供</translation>
    </message>
    <message>
        <source>Pelmar for desktop is</source>
        <translation>桌面版 Pelmar 提供</translation>
    </message>
    <message>
        <source>Corvane for desktop is</source>
        <translation>桌面版 Corvane 提供</translation>
    </message>
    <message>
        <source>Messenger for desktop is</source>
        <translation>桌面版 Messenger 提供</translation>
    </message>
</context>
</TS>
