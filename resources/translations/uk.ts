<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="uk_UA">
<context>
    <name>installer::ui::start_page</name>
    <message>
        <source>Install</source>
        <translation>Встановити</translation>
    </message>
    <message>
        <source>Cloud storage of history and files</source>
        <translation>Хмарне зберігання історії та файлів</translation>
    </message>
    <message>
        <source>Full sync with mobile</source>
        <translation>Повна синхронізація з мобільним</translation>
    </message>
</context>
<context>
    <name>installer::ui::progress_page</name>
    <message>
        <source>High-quality videocalls and screen sharing</source>
        <translation>HD-відеодзвінки та демонстрація екрана</translation>
    </message>
</context>
<context>
    <name>installer::ui::error_page</name>
    <message>
        <source>Houston, we have a problem</source>
        <translation>Г'юстоне, у нас проблема</translation>
    </message>
    <message>
        <source>Error code: </source>
        <translation>Код помилки: </translation>
    </message>
    <message>
        <source>Write to developer</source>
        <translation>Написати розробнику</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрити</translation>
    </message>
</context>
<context>
    <name>write_to_uninstall</name>
    <message>
        <source>version</source>
        <translation>версія</translation>
    </message>
</context>
<context>
    <name>product</name>
    <message>
        <source>Zintra Setup</source>
        <translation>Встановлення Zintra</translation>
    </message>
    <message>
        <source>Pelmar Setup</source>
        <translation>Встановлення Pelmar</translation>
    </message>
    <message>
        <source>Corvane Setup</source>
        <translation>Встановлення Corvane</translation>
    </message>
    <message>
        <source>Messenger Setup</source>
        <translation>Встановлення Messenger</translation>
    </message>
    <message>
        <source>Failed to install Zintra</source>
        <translation>Не вдалося встановити Zintra</translation>
    </message>
    <message>
        <source>Failed to install Pelmar</source>
        <translation>Не вдалося встановити Pelmar</translation>
    </message>
    <message>
        <source>Failed to install Corvane</source>
        <translation>Не вдалося встановити Corvane</translation>
    </message>
    <message>
        <source>Failed to install Messenger</source>
        <translation>Не вдалося встановити Messenger</translation>
    </message>
    <message>
        <source>Zintra for desktop is</source>
        <translation>Zintra для комп’ютера — це</translation>
    </message>
    <message>
        <source>Pelmar for desktop is</source>
        <translation>Pelmar для комп’ютера — це</translation>
    </message>
    <message>
        <source>Corvane for desktop is</source>
        <translation>Corvane для комп’ютера — це</translation>
    </message>
    <message>
        <source>Messenger for desktop is</source>
        <translation>Messenger для комп’ютера — це</translation>
    </message>
</context>
</TS>
