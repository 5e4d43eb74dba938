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
        <source>红色</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>橙色</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>黄色</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>绿色</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>蓝色</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>%ld 字节</source>
        <translation>%ld bytes</translation>
    </message>
    <message>
        <source>%ld 项</source>
        <translation>%ld items</translation>
    </message>
    <message>
        <source>无法预览此文件</source>
        <translation>This file can’t be previewed</translation>
    </message>
    <message>
        <source>修改文字</source>
        <translation>Edit Text</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>来自 %@</source>
        <translation>From %@</translation>
    </message>
    <message>
        <source>· %@</source>
        <translation>· %@</translation>
    </message>
    <message>
        <source>修改文字（⌘E）</source>
        <translation>Edit Text (⌘E)</translation>
    </message>
    <message>
        <source>编辑标注（⌘E）</source>
        <translation>Annotate (⌘E)</translation>
    </message>
    <message>
        <source>编辑标注…</source>
        <translation>Annotate…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>关闭预览</source>
        <translation>Close Preview</translation>
    </message>
    <message>
        <source>此条目已遮住内容，粘贴不受影响</source>
        <translation>This item’s content is hidden; pasting is not affected</translation>
    </message>
    <message>
        <source>显示内容</source>
        <translation>Show Content</translation>
    </message>
    <message>
        <source>保存修改</source>
        <translation>Save Changes</translation>
    </message>
    <message>
        <source>接收并复制</source>
        <translation>Receive and Copy</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>存到下载</source>
        <translation>Save to Downloads</translation>
    </message>
    <message>
        <source>打开链接</source>
        <translation>Open Link</translation>
    </message>
    <message>
        <source>粘贴选中文字</source>
        <translation>Paste Selection</translation>
    </message>
    <message>
        <source>接收并粘贴</source>
        <translation>Receive and Paste</translation>
    </message>
    <message>
        <source>纯文本粘贴</source>
        <translation>Paste as Plain Text</translation>
    </message>
    <message>
        <source>在访达中显示</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>来自 %@ · %@，粘贴或复制时自动接收</source>
        <translation>From %@ · %@, received when pasted or copied</translation>
    </message>
    <message>
        <source>部分文件已移动、删除或暂不可用</source>
        <translation>Some files were moved, deleted or are unavailable</translation>
    </message>
    <message>
        <source>看大图（空格）</source>
        <translation>Enlarge (Space)</translation>
    </message>
    <message>
        <source>看大图</source>
        <translation>Enlarge</translation>
    </message>
    <message>
        <source>图中文字</source>
        <translation>Text in Image</translation>
    </message>
    <message>
        <source>复制文字</source>
        <translation>Copy Text</translation>
    </message>
    <message>
        <source>播放动图</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>暂停动图</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>预览仅显示开头，仍可粘贴完整内容</source>
        <translation>The preview shows only the beginning; pasting still uses all of it</translation>
    </message>
    <message>
        <source>带格式，Shift+Enter 保留格式粘贴</source>
        <translation>Formatted: Shift+Enter pastes with formatting</translation>
    </message>
    <message>
        <source>带格式，Shift+Enter 粘贴为纯文本</source>
        <translation>Formatted: Shift+Enter pastes as plain text</translation>
    </message>
    <message>
        <source>保存后将去除原有富文本格式，保留当前分组和备注</source>
        <translation>Saving removes the rich-text formatting and keeps the group and note</translation>
    </message>
    <message>
        <source>点击复制 %@</source>
        <translation>Click to copy %@</translation>
    </message>
    <message>
        <source>动图 %@×%@</source>
        <translation>Animated image %@×%@</translation>
    </message>
    <message>
        <source>图片 %@×%@</source>
        <translation>Image %@×%@</translation>
    </message>
    <message>
        <source>紫色</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>灰色</source>
        <translation>Gray</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>链接</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>图片不可用</source>
        <translation>Image unavailable</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>已固定</source>
        <translation>Pinned</translation>
    </message>
    <message>
        <source>压缩或解压备份失败</source>
        <translation>Compressing or extracting the backup failed</translation>
    </message>
    <message>
        <source>备份文件无效或已损坏</source>
        <translation>The backup file is invalid or damaged</translation>
    </message>
    <message>
        <source>备份文件包含不受支持的内容</source>
        <translation>The backup file contains unsupported content</translation>
    </message>
    <message>
        <source>无法读取备份里的剪贴板历史</source>
        <translation>The clipboard history in the backup cannot be read</translation>
    </message>
    <message>
        <source>没有足够的磁盘空间解压备份</source>
        <translation>There is not enough disk space to extract the backup</translation>
    </message>
    <message>
        <source>%@。之前的剪贴板历史仍保存在“%@”中</source>
        <translation>%@. The previous clipboard history is still kept in “%@”</translation>
    </message>
    <message>
        <source>保存剪贴板历史失败</source>
        <translation>Saving the clipboard history failed</translation>
    </message>
    <message>
        <source>没有存放剪贴板历史的文件夹</source>
        <translation>There is no folder for the clipboard history</translation>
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
    <message>
        <source>键 %ld</source>
        <translation>Key %ld</translation>
    </message>
    <message>
        <source>请按快捷键（Esc 取消）</source>
        <translation>Press a shortcut (Esc cancels)</translation>
    </message>
    <message>
        <source>点这里录快捷键</source>
        <translation>Click to record a shortcut</translation>
    </message>
    <message>
        <source>键盘</source>
        <translation>Keyboard</translation>
    </message>
    <message>
        <source>快捷键像 Windows</source>
        <translation>Shortcuts that work like Windows</translation>
    </message>
    <message>
        <source>鼠标</source>
        <translation>Mouse</translation>
    </message>
    <message>
        <source>鼠标像 Windows</source>
        <translation>A mouse that behaves like on Windows</translation>
    </message>
    <message>
        <source>剪贴板</source>
        <translation>Clipboard</translation>
    </message>
    <message>
        <source>剪贴板历史</source>
        <translation>Clipboard History</translation>
    </message>
    <message>
        <source>文件搜索</source>
        <translation>File Search</translation>
    </message>
    <message>
        <source>分屏</source>
        <translation>Split Screen</translation>
    </message>
    <message>
        <source>分屏像 Windows</source>
        <translation>Split Screen like Windows</translation>
    </message>
    <message>
        <source>显示器</source>
        <translation>Displays</translation>
    </message>
    <message>
        <source>显示器缩放和刷新率</source>
        <translation>Display Scaling and Refresh Rate</translation>
    </message>
    <message>
        <source>性能监控</source>
        <translation>Performance Monitor</translation>
    </message>
    <message>
        <source>通用</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Corvel计划</source>
        <translation>Corvel Programme</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>重做</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>剪切</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>拷贝</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>窗口</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>关闭窗口</source>
        <translation>Close Window</translation>
    </message>
    <message>
        <source>辅助功能</source>
        <translation>Accessibility</translation>
    </message>
    <message>
        <source>输入监控</source>
        <translation>Input Monitoring</translation>
    </message>
    <message>
        <source>读取剪贴板</source>
        <translation>Read the Clipboard</translation>
    </message>
    <message>
        <source>完全磁盘访问权限</source>
        <translation>Full Disk Access</translation>
    </message>
    <message>
        <source>设备控制和数据访问</source>
        <translation>Device Control &amp; Data Access</translation>
    </message>
    <message>
        <source>从其他App粘贴</source>
        <translation>Paste from Other Apps</translation>
    </message>
    <message>
        <source>在列表里找到 Tovrane，打开右边的开关</source>
        <translation>Find Tovrane in the list and turn on the switch to its right</translation>
    </message>
    <message>
        <source>在列表里找到 Tovrane，选择“始终允许”</source>
        <translation>Find Tovrane in the list and choose “Always Allow”</translation>
    </message>
    <message>
        <source>打开 Tovrane 的开关，再点“退出并重新打开”</source>
        <translation>Turn on the switch for Tovrane, then click “Quit &amp; Reopen”</translation>
    </message>
    <message>
        <source>重启 Tovrane 后生效</source>
        <translation>Restart Tovrane to apply</translation>
    </message>
    <message>
        <source>macOS 要重启 Tovrane 才会应用新权限，马上就好…</source>
        <translation>macOS needs Tovrane to restart to apply the new permission, one moment…</translation>
    </message>
    <message>
        <source>“%@”已开启</source>
        <translation>“%@” is on</translation>
    </message>
    <message>
        <source>马上进入下一步…</source>
        <translation>Moving on to the next step…</translation>
    </message>
    <message>
        <source>全部完成，Tovrane 可以工作了</source>
        <translation>All done, Tovrane is ready to work</translation>
    </message>
    <message>
        <source>开启“%@”</source>
        <translation>Turn on “%@”</translation>
    </message>
    <message>
        <source>列表里没有 Tovrane？把左边的图标拖进列表</source>
        <translation>Tovrane not in the list? Drag the icon on the left into the list</translation>
    </message>
    <message>
        <source>拖进“系统设置”的列表</source>
        <translation>Drag into the list in System Settings</translation>
    </message>
    <message>
        <source>关闭引导</source>
        <translation>Close the guide</translation>
    </message>
    <message>
        <source>Tovrane</source>
        <translation>Tovrane</translation>
    </message>
    <message>
        <source>Tovrane：需要授权</source>
        <translation>Tovrane: authorisation needed</translation>
    </message>
    <message>
        <source>内存</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>芯片温度</source>
        <translation>Chip Temperature</translation>
    </message>
    <message>
        <source>开发版</source>
        <translation>Development Build</translation>
    </message>
    <message>
        <source>不可用</source>
        <translation>Not available</translation>
    </message>
    <message>
        <source>性能监控设置…</source>
        <translation>Performance Monitor Settings…</translation>
    </message>
    <message>
        <source>更新到 Tovrane %@…</source>
        <translation>Update to Tovrane %@…</translation>
    </message>
    <message>
        <source>需要授权才能工作…</source>
        <translation>Authorisation Needed to Work…</translation>
    </message>
    <message>
        <source>剪贴板历史需要授权…</source>
        <translation>Clipboard History Needs Authorisation…</translation>
    </message>
    <message>
        <source>Tovrane %@</source>
        <translation>Tovrane %@</translation>
    </message>
    <message>
        <source>记录剪贴板历史</source>
        <translation>Record Clipboard History</translation>
    </message>
    <message>
        <source>快捷操作</source>
        <translation>Quick Actions</translation>
    </message>
    <message>
        <source>打开剪贴板历史</source>
        <translation>Open Clipboard History</translation>
    </message>
    <message>
        <source>暂停剪贴板记录</source>
        <translation>Pause Clipboard Recording</translation>
    </message>
    <message>
        <source>恢复剪贴板记录</source>
        <translation>Resume Clipboard Recording</translation>
    </message>
    <message>
        <source>恢复剪贴板共享</source>
        <translation>Resume Clipboard Sharing</translation>
    </message>
    <message>
        <source>暂停剪贴板共享（已连接 %ld 台）</source>
        <translation>Pause Clipboard Sharing (%ld connected)</translation>
    </message>
    <message>
        <source>暂停剪贴板共享</source>
        <translation>Pause Clipboard Sharing</translation>
    </message>
    <message>
        <source>开始截图</source>
        <translation>Take Screenshot</translation>
    </message>
    <message>
        <source>识别屏幕文字</source>
        <translation>Recognise Text on Screen</translation>
    </message>
    <message>
        <source>贴出剪贴板图片</source>
        <translation>Pin Clipboard Image</translation>
    </message>
    <message>
        <source>恢复贴图交互</source>
        <translation>Restore Pin Interaction</translation>
    </message>
    <message>
        <source>关闭全部贴图</source>
        <translation>Close All Pins</translation>
    </message>
    <message>
        <source>设置…</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>检查更新…</source>
        <translation>Check for Updates…</translation>
    </message>
    <message>
        <source>退出 Tovrane</source>
        <translation>Quit Tovrane</translation>
    </message>
    <message>
        <source>已恢复贴图交互</source>
        <translation>Pin interaction restored</translation>
    </message>
    <message>
        <source>后退</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>前进</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>复制（⌘C）</source>
        <translation>Copy (⌘C)</translation>
    </message>
    <message>
        <source>粘贴（⌘V）</source>
        <translation>Paste (⌘V)</translation>
    </message>
    <message>
        <source>关闭标签页（⌘W）</source>
        <translation>Close tab (⌘W)</translation>
    </message>
    <message>
        <source>刷新（F5）</source>
        <translation>Refresh (F5)</translation>
    </message>
    <message>
        <source>任务视图（Win+Tab）</source>
        <translation>Task view (Win+Tab)</translation>
    </message>
    <message>
        <source>显示桌面（Win+D）</source>
        <translation>Show desktop (Win+D)</translation>
    </message>
    <message>
        <source>剪贴板历史（Win+V）</source>
        <translation>Clipboard history (Win+V)</translation>
    </message>
    <message>
        <source>文件搜索（连按两下 Ctrl）</source>
        <translation>File search (double-press Ctrl)</translation>
    </message>
    <message>
        <source>自定义快捷键…</source>
        <translation>Custom shortcut…</translation>
    </message>
    <message>
        <source>不处理（交给系统或其他鼠标软件）</source>
        <translation>Leave it to the system or other mouse software</translation>
    </message>
    <message>
        <source>已发送到 %@</source>
        <translation>Sent to %@</translation>
    </message>
    <message>
        <source>已发送到所有在线设备</source>
        <translation>Sent to all online devices</translation>
    </message>
    <message>
        <source>已恢复默认打开“全部”</source>
        <translation>The panel opens on “All” again</translation>
    </message>
    <message>
        <source>已设为打开时默认显示</source>
        <translation>The panel now opens on this tab</translation>
    </message>
    <message>
        <source>已钉住窗口，粘贴后不会收起</source>
        <translation>Window pinned: it stays open after pasting</translation>
    </message>
    <message>
        <source>已取消钉住窗口</source>
        <translation>Window unpinned</translation>
    </message>
    <message>
        <source>跨设备剪贴板共享未开启</source>
        <translation>Clipboard sharing between devices is off</translation>
    </message>
    <message>
        <source>刚刚</source>
        <translation>Just now</translation>
    </message>
    <message>
        <source>%ld 个文件</source>
        <translation>%ld files</translation>
    </message>
    <message>
        <source>待接收 · %@</source>
        <translation>To receive · %@</translation>
    </message>
    <message>
        <source>已粘贴过</source>
        <translation>Pasted before</translation>
    </message>
    <message>
        <source>取消固定</source>
        <translation>Unpin</translation>
    </message>
    <message>
        <source>固定</source>
        <translation>Pin</translation>
    </message>
    <message>
        <source>更多操作</source>
        <translation>More Actions</translation>
    </message>
    <message>
        <source>最近</source>
        <translation>Recent</translation>
    </message>
</context>
</TS>
