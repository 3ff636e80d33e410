<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>installer::ui::start_page</name>
    <message>
        <source>Install</source>
        <translation>Instalar</translation>
    </message>
    <message>
        <source>Cloud storage of history and files</source>
        <translation>Almacenamiento en la nube del historial y los archivos</translation>
    </message>
    <message>
        <source>Full sync with mobile</source>
        <translation>Sincronización completa con el móvil</translation>
    </message>
</context>
<context>
    <name>installer::ui::progress_page</name>
    <message>
        <source>High-quality videocalls and screen sharing</source>
        <translation>Videollamadas de alta calidad y pantalla compartida</translation>
    </message>
</context>
<context>
    <name>installer::ui::error_page</name>
    <message>
        <source>Houston, we have a problem</source>
        <translation>Houston, tenemos un problema</translation>
    </message>
    <message>
        <source>Error code: </source>
        <translation>Código de error: </translation>
    </message>
    <message>
        <source>Write to developer</source>
        <translation>Escribir al desarrollador</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
</context>
<context>
    <name>write_to_uninstall</name>
    <message>
        <source>version</source>
        <translation>versión</translation>
    </message>
</context>
<context>
    <name>product</name>
    <message>
        <source>Zintra Setup</source>
        <translation>Instalación de Zintra</translation>
    </message>
    <message>
        <source>Pelmar Setup</source>
        <translation>Instalación de Pelmar</translation>
    </message>
    <message>
        <source>Corvane Setup</source>
        <translation>Instalación de Corvane</translation>
    </message>
    <message>
        <source>Messenger Setup</source>
        <translation>Instalación de Messenger</translation>
    </message>
    <message>
        <source>Failed to install Zintra</source>
        <translation>No se pudo instalar Zintra</translation>
    </message>
    <message>
        <source>Failed to install Pelmar</source>
        <translation>No se pudo instalar Pelmar</translation>
    </message>
    <message>
        <source>Failed to install Corvane</source>
        <translation>No se pudo instalar Corvane</translation>
    </message>
    <message>
        <source>Failed to install Messenger</source>
        <translation>No se pudo instalar Messenger</translation>
    </message>
    <message>
        <source>Zintra for desktop is</source>
        <translation>Zintra para escritorio es</translation>
    </message>
    <message>
        <source>Pelmar for desktop is</source>
        <translation>Pelmar para escritorio es</translation>
    </message>
    <message>
        <source>Corvane for desktop is</source>
        <translation>Corvane para escritorio es</translation>
    </message>
    <message>
        <source>Messenger for desktop is</source>
        <translation>Messenger para escritorio es</translation>
    </message>
</context>
</TS>
