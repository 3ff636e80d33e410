<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>installer::ui::start_page</name>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message>
        <source>Cloud storage of history and files</source>
        <translation>Cloud-Speicher für Verlauf und Dateien</translation>
    </message>
    <message>
        <source>Full sync with mobile</source>
        <translation>Vollständige Synchronisierung mit dem Smartphone</translation>
    </message>
</context>
<context>
    <name>installer::ui::progress_page</name>
    <message>
        <source>High-quality videocalls and screen sharing</source>
        <translation>Hochwertige Videoanrufe und Bildschirmfreigabe</translation>
    </message>
</context>
<context>
    <name>installer::ui::error_page</name>
    <message>
        <source>Houston, we have a problem</source>
        <translation>Houston, wir haben ein Problem</translation>
    </message>
    <message>
        <source>Error code: </source>
        <translation>Fehlercode: </translation>
    </message>
    <message>
        <source>Write to developer</source>
        <translation>An den Entwickler schreiben</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>write_to_uninstall</name>
    <message>
        <source>version</source>
        <translation>Version</translation>
    </message>
</context>
<context>
    <name>product</name>
    <message>
        <source>Zintra Setup</source>
        <translation>Zintra-Installation</translation>
    </message>
    <message>
        <source>Pelmar Setup</source>
        <translation>Pelmar-Installation</translation>
    </message>
    <message>
        <source>Corvane Setup</source>
        <translation>Corvane-Installation</translation>
    </message>
    <message>
        <source>Messenger Setup</source>
        <translation>Messenger-Installation</translation>
    </message>
    <message>
        <source>Failed to install Zintra</source>
        <translation>Zintra konnte nicht installiert werden</translation>
    </message>
    <message>
        <source>Failed to install Pelmar</source>
        <translation>Pelmar konnte nicht installiert werden</translation>
    </message>
    <message>
        <source>Failed to install Corvane</source>
        <translation>Corvane konnte nicht installiert werden</translation>
    </message>
    <message>
        <source>Failed to install Messenger</source>
        <translation>Messenger konnte nicht installiert werden</translation>
    </message>
    <message>
        <source>Zintra for desktop is</source>
        <translation>Zintra für den Desktop ist</translation>
    </message>
    <message>
        <source>Pelmar for desktop is</source>
        <translation>Pelmar für den Desktop ist</translation>
    </message>
    <message>
        <source>Corvane for desktop is</source>
        <translation>Corvane für den Desktop ist</translation>
    </message>
    <message>
        <source>Messenger for desktop is</source>
        <translation>Messenger für den Desktop ist</translation>
    </message>
</context>
</TS>
