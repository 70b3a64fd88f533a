<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>camwise::WebCamCentralFrame</name>
    <message>
        <source>SaveSuccessful</source>
        <translation>Сохранено</translation>
    </message>
    <message>
        <source>SaveFailed</source>
        <translation>Не удалось сохранить</translation>
    </message>
</context>
</TS>
