<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ">
<context>
    <name>installer::ui::start_page</name>
    <message>
        <source>Install</source>
        <translation>Instalovat</translation>
    </message>
    <message>
        <source>Cloud storage of history and files</source>
        <translation>Cloudové úložiště historie a souborů</translation>
    </message>
    <message>
        <source>Full sync with mobile</source>
        <translation>Úplná synchronizace s mobilem</translation>
    </message>
</context>
<context>
    <name>installer::ui::progress_page</name>
    <message>
        <source>High-quality videocalls and screen sharing</source>
        <translation>Kvalitní videohovory a sdílení obrazovky</translation>
    </message>
</context>
<context>
    <name>installer::ui::error_page</name>
    <message>
        <source>Houston, we have a problem</source>
        <translation>Houstone, máme problém</translation>
    </message>
    <message>
        <source>Error code: </source>
        <translation>Kód chyby: </translation>
    </message>
    <message>
        <source>Write to developer</source>
        <translation>Napsat vývojáři</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Zavřít</translation>
    </message>
</context>
<context>
    <name>write_to_uninstall</name>
    <message>
        <source>version</source>
        <translation>verze</translation>
    </message>
</context>
<context>
    <name>product</name>
    <message>
        <source>Zintra Setup</source>
        <translation>Instalace Zintra</translation>
    </message>
    <message>
        <source>Pelmar Setup</source>
        <translation>Instalace Pelmar</translation>
    </message>
    <message>
        <source>Corvane Setup</source>
        <translation>Instalace Corvane</translation>
    </message>
    <message>
        <source>Messenger Setup</source>
        <translation>Instalace Messenger</translation>
    </message>
    <message>
        <source>Failed to install Zintra</source>
        <translation>Zintra se nepodařilo nainstalovat</translation>
    </message>
    <message>
        <source>Failed to install Pelmar</source>
        <translation>Pelmar se nepodařilo nainstalovat</translation>
    </message>
    <message>
        <source>Failed to install Corvane</source>
        <translation>Corvane se nepodařilo nainstalovat</translation>
    </message>
    <message>
        <source>Failed to install Messenger</source>
        <translation>Messenger se nepodařilo nainstalovat</translation>
    </message>
    <message>
        <source>Zintra for desktop is</source>
        <translation>Zintra pro počítač je</translation>
    </message>
    <message>
        <source>Pelmar for desktop is</source>
        <translation>Pelmar pro počítač je</translation>
    </message>
    <message>
        <source>Corvane for desktop is</source>
        <translation>Corvane pro počítač je</translation>
    </message>
    <message>
        <source>Messenger for desktop is</source>
        <translation>Messenger pro počítač je</translation>
    </message>
</context>
</TS>
