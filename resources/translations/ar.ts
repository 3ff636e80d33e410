<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<context>
    <name>installer::ui::start_page</name>
    <message>
        <source>Install</source>
        <translation>تثبيت</translation>
    </message>
    <message>
        <source>Cloud storage of history and files</source>
        <translation>تخزين السجل والملفات في السحابة</translation>
    </message>
    <message>
        <source>Full sync with mobile</source>
        <translation>مزامنة كاملة مع الهاتف المحمول</translation>
    </message>
</context>
<context>
    <name>installer::ui::progress_page</name>
    <message>
        <source>High-quality videocalls and screen sharing</source>
        <translation>مكالمات فيديو عالية الجودة ومشاركة الشاشة</translation>
    </message>
</context>
<context>
    <name>installer::ui::error_page</name>
    <message>
        <source>Houston, we have a problem</source>
        <translation>هيوستن، لدينا مشكلة</translation>
    </message>
    <message>
        <source>Error code: </source>
        <translation>رمز الخطأ: </translation>
    </message>
    <message>
        <source>Write to developer</source>
        <translation>راسل المطوّر</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
</context>
<context>
    <name>write_to_uninstall</name>
    <message>
        <source>version</source>
        <translation>الإصدار</translation>
    </message>
</context>
<context>
    <name>product</name>
    <message>
        <source>Zintra Setup</source>
        <translation>إعداد Zintra</translation>
    </message>
    <message>
        <source>Pelmar Setup</source>
        <translation>إعداد Pelmar</translation>
    </message>
    <message>
        <source>Corvane Setup</source>
        <translation>إعداد Corvane</translation>
    </message>
    <message>
        <source>Messenger Setup</source>
        <translation>إعداد Messenger</translation>
    </message>
    <message>
        <source>Failed to install Zintra</source>
        <translation>تعذّر تثبيت Zintra</translation>
    </message>
    <message>
        <source>Failed to install Pelmar</source>
        <translation>تعذّر تثبيت Pelmar</translation>
    </message>
    <message>
        <source>Failed to install Corvane</source>
        <translation>تعذّر تثبيت Corvane</translation>
    </message>
    <message>
        <source>Failed to install Messenger</source>
        <translation>تعذّر تثبيت Messenger</translation>
    </message>
    <message>
        <source>Zintra for desktop is</source>
        <translation>Zintra لسطح المكتب هو</translation>
    </message>
    <message>
        <source>Pelmar for desktop is</source>
        <translation>Pelmar لسطح المكتب هو</translation>
    </message>
    <message>
        <source>Corvane for desktop is</source>
        <translation>Corvane لسطح المكتب هو</translation>
    </message>
    <message>
        <source>Messenger for desktop is</source>
        <translation>Messenger لسطح المكتب هو</translation>
    </message>
</context>
</TS>
