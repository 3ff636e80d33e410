<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>installer::ui::start_page</name>
    <message>
        <source>Install</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>Cloud storage of history and files</source>
        <translation>Cloud storage of history and files</translation>
    </message>
    <message>
        <source>Full sync with mobile</source>
        <translation>Full sync with mobile</translation>
    </message>
</context>
<context>
    <name>installer::ui::progress_page</name>
    <message>
        <source>High-quality videocalls and screen sharing</source>
        <translation>High-quality videocalls and screen sharing</translation>
    </message>
</context>
<context>
    <name>installer::ui::error_page</name>
    <message>
        <source>Houston, we have a problem</source>
        <translation>Houston, we have a problem</translation>
    </message>
    <message>
        <source>Error code: </source>
        <translation>Error code: </translation>
    </message>
    <message>
        <source>Write to developer</source>
        <translation>Write to developer</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>write_to_uninstall</name>
    <message>
        <source>version</source>
        <translation>version</translation>
    </message>
</context>
<context>
    <name>product</name>
    <message>
        <source>Zintra Setup</source>
        <translation>Zintra Setup</translation>
    </message>
    <message>
        <source>Pelmar Setup</source>
        <translation>Pelmar Setup</translation>
    </message>
    <message>
        <source>Corvane Setup</source>
        <translation>Corvane Setup</translation>
    </message>
    <message>
        <source>Messenger Setup</source>
        <translation>Messenger Setup</translation>
    </message>
    <message>
        <source>Failed to install Zintra</source>
        <translation>Failed to install Zintra</translation>
    </message>
    <message>
        <source>Failed to install Pelmar</source>
        <translation>Failed to install Pelmar</translation>
    </message>
    <message>
        <source>Failed to install Corvane</source>
        <translation>Failed to install Corvane</translation>
    </message>
    <message>
        <source>Failed to install Messenger</source>
        <translation>Failed to install Messenger</translation>
    </message>
    <message>
        <source>Zintra for desktop is</source>
        <translation>Zintra for desktop is</translation>
    </message>
    <message>
        <source>Pelmar for desktop is</source>
        <translation>Pelmar for desktop is</translation>
    </message>
    <message>
        <source>Corvane for desktop is</source>
        <translation>Corvane for desktop is</translation>
    </message>
    <message>
        <source>Messenger for desktop is</source>
        <translation>Messenger for desktop is</translation>
    </message>
</context>
</TS>
