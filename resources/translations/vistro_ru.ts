<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>LoginPage</name>
    <message>
        <source>Chinese Simple</source>
        <translation>Китайский (упрощённый)</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::LanguageMenu</name>
    <message>
        <source>English</source>
        <translation>Английский</translation>
    </message>
    <message>
        <source>SimplifiedChinese</source>
        <translation>Китайский (упрощённый)</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Русский</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::LoginPage</name>
    <message>
        <source>SimplifiedChinese</source>
        <translation>Китайский (упрощённый)</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Английский</translation>
    </message>
    <message>
        <source>Chinese Simple</source>
        <translation>Китайский (упрощённый)</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::SystemMenu</name>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
</context>
</TS>
