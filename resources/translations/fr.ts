<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>installer::ui::start_page</name>
    <message>
        <source>Install</source>
        <translation>Installer</translation>
    </message>
    <message>
        <source>Cloud storage of history and files</source>
        <translation>Stockage dans le cloud de l'historique et des fichiers</translation>
    </message>
    <message>
        <source>Full sync with mobile</source>
        <translation>Synchronisation complète avec le mobile</translation>
    </message>
</context>
<context>
    <name>installer::ui::progress_page</name>
    <message>
        <source>High-quality videocalls and screen sharing</source>
        <translation>Appels vidéo de haute qualité et partage d'écran</translation>
    </message>
</context>
<context>
    <name>installer::ui::error_page</name>
    <message>
        <source>Houston, we have a problem</source>
        <translation>Houston, nous avons un problème</translation>
    </message>
    <message>
        <source>Error code: </source>
        <translation>Code d'erreur : </translation>
    </message>
    <message>
        <source>Write to developer</source>
        <translation>Écrire au développeur</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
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
        <translation>Installation de Zintra</translation>
    </message>
    <message>
        <source>Pelmar Setup</source>
        <translation>Installation de Pelmar</translation>
    </message>
    <message>
        <source>Corvane Setup</source>
        <translation>Installation de Corvane</translation>
    </message>
    <message>
        <source>Messenger Setup</source>
        <translation>Installation de Messenger</translation>
    </message>
    <message>
        <source>Failed to install Zintra</source>
        <translation>Impossible d'installer Zintra</translation>
    </message>
    <message>
        <source>Failed to install Pelmar</source>
        <translation>Impossible d'installer Pelmar</translation>
    </message>
    <message>
        <source>Failed to install Corvane</source>
        <translation>Impossible d'installer Corvane</translation>
    </message>
    <message>
        <source>Failed to install Messenger</source>
        <translation>Impossible d'installer Messenger</translation>
    </message>
    <message>
        <source>Zintra for desktop is</source>
        <translation>Zintra pour ordinateur, c'est</translation>
    </message>
    <message>
        <source>Pelmar for desktop is</source>
        <translation>Pelmar pour ordinateur, c'est</translation>
    </message>
    <message>
        <source>Corvane for desktop is</source>
        <translation>Corvane pour ordinateur, c'est</translation>
    </message>
    <message>
        <source>Messenger for desktop is</source>
        <translation>Messenger pour ordinateur, c'est</translation>
    </message>
</context>
</TS>
