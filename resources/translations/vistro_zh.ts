<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>LoginPage</name>
    <message>
        <source>Chinese Simple</source>
        <translation>简体中文</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::LanguageMenu</name>
    <message>
        <source>English</source>
        <translation>英语</translation>
    </message>
    <message>
        <source>SimplifiedChinese</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>俄语</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::LoginPage</name>
    <message>
        <source>SimplifiedChinese</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>English</source>
        <translation>英语</translation>
    </message>
    <message>
        <source>Chinese Simple</source>
        <translation>简体中文</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::SystemMenu</name>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
</context>
</TS>
