<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>camwise::WebCamCentralFrame</name>
    <message>
        <source>SaveSuccessful</source>
        <translation>保存成功</translation>
    </message>
    <message>
        <source>SaveFailed</source>
        <translation>保存失败</translation>
    </message>
</context>
</TS>
