<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Tovrane</name>
    <message>
        <source>跟随系统</source>
        <translation>Follow System</translation>
    </message>
    <message>
        <source>%@ 倍</source>
        <translation>%@×</translation>
    </message>
    <message>
        <source>换行</source>
        <translation>Line Break</translation>
    </message>
    <message>
        <source>空格</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>逗号</source>
        <translation>Comma</translation>
    </message>
    <message>
        <source>不分隔</source>
        <translation>No Separator</translation>
    </message>
    <message>
        <source>文字读数</source>
        <translation>Text Readings</translation>
    </message>
    <message>
        <source>纯图标仪表</source>
        <translation>Icon Gauges</translation>
    </message>
    <message>
        <source>折线走势</source>
        <translation>Line Trend</translation>
    </message>
    <message>
        <source>每 2 秒</source>
        <translation>Every 2 Seconds</translation>
    </message>
    <message>
        <source>每 5 秒</source>
        <translation>Every 5 Seconds</translation>
    </message>
    <message>
        <source>每 10 秒</source>
        <translation>Every 10 Seconds</translation>
    </message>
    <message>
        <source>未知设备</source>
        <translation>Unknown Device</translation>
    </message>
</context>
</TS>
