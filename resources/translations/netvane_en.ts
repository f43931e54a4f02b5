<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>开始</source>
        <translation>GO</translation>
    </message>
    <message>
        <source>数据解析失败！</source>
        <translation>Data analysis failed!</translation>
    </message>
    <message>
        <source>测试关键文件丢失，请重启程序后再试！</source>
        <translation>Key test files are missing, please restart the program and try again!</translation>
    </message>
    <message>
        <source>测试线路初始化失败，请重启程序后再试！</source>
        <translation>The test circuit failed to initialize, please restart the program and try again!</translation>
    </message>
    <message>
        <source>解析线路列表失败，请重启程序后再试！</source>
        <translation>Failed to parse the line list, please restart the program and try again</translation>
    </message>
    <message>
        <source>测试未完成，请重试！</source>
        <translation>The test did not complete, please try again!</translation>
    </message>
</context>
<context>
    <name>NetvaneClass</name>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>0.0</source>
        <translation>0.0</translation>
    </message>
    <message>
        <source>Mbps</source>
        <translation>Mbps</translation>
    </message>
    <message>
        <source>PING</source>
        <translation>PING</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>上传</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>丢包率</source>
        <translation>Packet Loss</translation>
    </message>
    <message>
        <source>啊飒飒</source>
        <translation>啊飒飒</translation>
    </message>
    <message>
        <source>宽带公司</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>带宽测试</source>
        <translation>Bandwidth test</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>GO</translation>
    </message>
    <message>
        <source>查看结果</source>
        <translation>View Results</translation>
    </message>
    <message>
        <source>测试线路</source>
        <translation>Test circuit</translation>
    </message>
</context>
<context>
    <name>SpeedWidget</name>
    <message>
        <source>SpeedWidget</source>
        <translation>SpeedWidget</translation>
    </message>
</context>
<context>
    <name>WaveButtonInsideWidget</name>
    <message>
        <source>WaveButtonInsideWidget</source>
        <translation>WaveButtonInsideWidget</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>GO</translation>
    </message>
</context>
</TS>
