<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="vi_VN">
<context>
    <name>installer::ui::start_page</name>
    <message>
        <source>Install</source>
        <translation>Cài đặt</translation>
    </message>
    <message>
        <source>Cloud storage of history and files</source>
        <translation>Lưu trữ lịch sử và tệp trên đám mây</translation>
    </message>
    <message>
        <source>Full sync with mobile</source>
        <translation>Đồng bộ hoàn toàn với điện thoại</translation>
    </message>
</context>
<context>
    <name>installer::ui::progress_page</name>
    <message>
        <source>High-quality videocalls and screen sharing</source>
        <translation>Cuộc gọi video chất lượng cao và chia sẻ màn hình</translation>
    </message>
</context>
<context>
    <name>installer::ui::error_page</name>
    <message>
        <source>Houston, we have a problem</source>
        <translation>Houston, chúng ta có vấn đề</translation>
    </message>
    <message>
        <source>Error code: </source>
        <translation>Mã lỗi: </translation>
    </message>
    <message>
        <source>Write to developer</source>
        <translation>Gửi thư cho nhà phát triển</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Đóng</translation>
    </message>
</context>
<context>
    <name>write_to_uninstall</name>
    <message>
        <source>version</source>
        <translation>phiên bản</translation>
    </message>
</context>
<context>
    <name>product</name>
    <message>
        <source>Zintra Setup</source>
        <translation>Cài đặt Zintra</translation>
    </message>
    <message>
        <source>Pelmar Setup</source>
        <translation>Cài đặt Pelmar</translation>
    </message>
    <message>
        <source>Corvane Setup</source>
        <translation>Cài đặt Corvane</translation>
    </message>
    <message>
        <source>Messenger Setup</source>
        <translation>Cài đặt Messenger</translation>
    </message>
    <message>
        <source>Failed to install Zintra</source>
        <translation>Không thể cài đặt Zintra</translation>
    </message>
    <message>
        <source>Failed to install Pelmar</source>
        <translation>Không thể cài đặt Pelmar</translation>
    </message>
    <message>
        <source>Failed to install Corvane</source>
        <translation>Không thể cài đặt Corvane</translation>
    </message>
    <message>
        <source>Failed to install Messenger</source>
        <translation>Không thể cài đặt Messenger</translation>
    </message>
    <message>
        <source>Zintra for desktop is</source>
        <translation>Zintra cho máy tính là</translation>
    </message>
    <message>
        <source>Pelmar for desktop is</source>
        <translation>Pelmar cho máy tính là</translation>
    </message>
    <message>
        <source>Corvane for desktop is</source>
        <translation>Corvane cho máy tính là</translation>
    </message>
    <message>
        <source>Messenger for desktop is</source>
        <translation>Messenger cho máy tính là</translation>
    </message>
</context>
</TS>
