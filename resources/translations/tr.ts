<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr_TR">
<context>
    <name>installer::ui::start_page</name>
    <message>
        <source>Install</source>
        <translation>Yükle</translation>
    </message>
    <message>
        <source>Cloud storage of history and files</source>
        <translation>Geçmiş ve dosyalar için bulut depolama</translation>
    </message>
    <message>
        <source>Full sync with mobile</source>
        <translation>Mobil cihazla tam senkronizasyon</translation>
    </message>
</context>
<context>
    <name>installer::ui::progress_page</name>
    <message>
        <source>High-quality videocalls and screen sharing</source>
        <translation>Yüksek kaliteli görüntülü aramalar ve ekran paylaşımı</translation>
    </message>
</context>
<context>
    <name>installer::ui::error_page</name>
    <message>
        <source>Houston, we have a problem</source>
        <translation>Houston, bir sorunumuz var</translation>
    </message>
    <message>
        <source>Error code: </source>
        <translation>Hata kodu: </translation>
    </message>
    <message>
        <source>Write to developer</source>
        <translation>Geliştiriciye yaz</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
</context>
<context>
    <name>write_to_uninstall</name>
    <message>
        <source>version</source>
        <translation>sürüm</translation>
    </message>
</context>
<context>
    <name>product</name>
    <message>
        <source>Zintra Setup</source>
        <translation>Zintra Kurulumu</translation>
    </message>
    <message>
        <source>Pelmar Setup</source>
        <translation>Pelmar Kurulumu</translation>
    </message>
    <message>
        <source>Corvane Setup</source>
        <translation>Corvane Kurulumu</translation>
    </message>
    <message>
        <source>Messenger Setup</source>
        <translation>Messenger Kurulumu</translation>
    </message>
    <message>
        <source>Failed to install Zintra</source>
        <translation>Zintra yüklenemedi</translation>
    </message>
    <message>
        <source>Failed to install Pelmar</source>
        <translation>Pelmar yüklenemedi</translation>
    </message>
    <message>
        <source>Failed to install Corvane</source>
        <translation>Corvane yüklenemedi</translation>
    </message>
    <message>
        <source>Failed to install Messenger</source>
        <translation>Messenger yüklenemedi</translation>
    </message>
    <message>
        <source>Zintra for desktop is</source>
        <translation>Masaüstü için Zintra:</translation>
    </message>
    <message>
        <source>Pelmar for desktop is</source>
        <translation>Masaüstü için Pelmar:</translation>
    </message>
    <message>
        <source>Corvane for desktop is</source>
        <translation>Masaüstü için Corvane:</translation>
    </message>
    <message>
        <source>Messenger for desktop is</source>
        <translation>Masaüstü için Messenger:</translation>
    </message>
</context>
</TS>
