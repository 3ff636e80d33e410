<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>installer::ui::start_page</name>
    <message>
        <source>Install</source>
        <translation>Установить</translation>
    </message>
    <message>
        <source>Cloud storage of history and files</source>
        <translation>Облачное хранение истории и файлов</translation>
    </message>
    <message>
        <source>Full sync with mobile</source>
        <translation>Полная синхронизация с мобильным</translation>
    </message>
</context>
<context>
    <name>installer::ui::progress_page</name>
    <message>
        <source>High-quality videocalls and screen sharing</source>
        <translation>HD-видеозвонки и демонстрация экрана</translation>
    </message>
</context>
<context>
    <name>installer::ui::error_page</name>
    <message>
        <source>Houston, we have a problem</source>
        <translation>Хьюстон, у нас проблема</translation>
    </message>
    <message>
        <source>Error code: </source>
        <translation>Код ошибки: </translation>
    </message>
    <message>
        <source>Write to developer</source>
        <translation>Написать разработчику</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>write_to_uninstall</name>
    <message>
        <source>version</source>
        <translation>версия</translation>
    </message>
</context>
<context>
    <name>product</name>
    <message>
        <source>Zintra Setup</source>
        <translation>Установка Zintra</translation>
    </message>
    <message>
        <source>Pelmar Setup</source>
        <translation>Установка Pelmar</translation>
    </message>
    <message>
        <source>Corvane Setup</source>
        <translation>Установка Corvane</translation>
    </message>
    <message>
        <source>Messenger Setup</source>
        <translation>Установка Messenger</translation>
    </message>
    <message>
        <source>Failed to install Zintra</source>
        <translation>Не удалось установить Zintra</translation>
    </message>
    <message>
        <source>Failed to install Pelmar</source>
        <translation>Не удалось установить Pelmar</translation>
    </message>
    <message>
        <source>Failed to install Corvane</source>
        <translation>Не удалось установить Corvane</translation>
    </message>
    <message>
        <source>Failed to install Messenger</source>
        <translation>Не удалось установить Messenger</translation>
    </message>
    <message>
        <source>Zintra for desktop is</source>
        <translation>Zintra для компьютера — это</translation>
    </message>
    <message>
        <source>Pelmar for desktop is</source>
        <translation>Pelmar для компьютера — это</translation>
    </message>
    <message>
        <source>Corvane for desktop is</source>
        <translation>Corvane для компьютера — это</translation>
    </message>
    <message>
        <source>Messenger for desktop is</source>
        <translation>Messenger для компьютера — это</translation>
    </message>
    <message>
        <source>Stelvar Setup</source>
        <translation>Установка Stelvar</translation>
    </message>
    <message>
        <source>Failed to install Stelvar</source>
        <translation>Не удалось установить Stelvar</translation>
    </message>
    <message>
        <source>Stelvar for desktop is</source>
        <translation>Stelvar для компьютера — это</translation>
    </message>
</context>
</TS>
