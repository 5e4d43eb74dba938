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
        <source>无法打开“%@”</source>
        <translation>“%@” could not be opened</translation>
    </message>
    <message>
        <source>超过 %ld 项</source>
        <translation>More than %ld items</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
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
        <source>预览（⌘Y）</source>
        <translation>Preview (⌘Y)</translation>
    </message>
    <message>
        <source>废纸篓</source>
        <translation>Trash</translation>
    </message>
    <message>
        <source>回收站</source>
        <translation>Trash</translation>
    </message>
    <message>
        <source>拖动分屏没打开</source>
        <translation>drag snapping is off</translation>
    </message>
    <message>
        <source>没有左右相邻的两块屏幕</source>
        <translation>no two screens side by side</translation>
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
        <source>%@ %@（%@）</source>
        <translation>%@ %@ (%@)</translation>
    </message>
    <message>
        <source>%@ 不允许</source>
        <translation>%@ does not allow it</translation>
    </message>
    <message>
        <source>%@上不可用：%@</source>
        <translation>Not available on %@: %@</translation>
    </message>
    <message>
        <source>%@，这组只能在模拟桌面上跑</source>
        <translation>%@; this group runs only on the simulated desktop</translation>
    </message>
    <message>
        <source>%@：%@</source>
        <translation>%@: %@</translation>
    </message>
    <message>
        <source>Alt+F4</source>
        <translation>Alt+F4</translation>
    </message>
    <message>
        <source>Alt+Tab</source>
        <translation>Alt+Tab</translation>
    </message>
    <message>
        <source>Finder 按键</source>
        <translation>Finder keys</translation>
    </message>
    <message>
        <source>Tovrane 在这个会话里能做什么</source>
        <translation>What Tovrane can do in this session</translation>
    </message>
    <message>
        <source>Wayland 不允许</source>
        <translation>Wayland does not allow it</translation>
    </message>
    <message>
        <source>Wayland 不让程序改写别的程序收到的按键和鼠标事件</source>
        <translation>Wayland lets no program change the keys and mouse events other programs receive</translation>
    </message>
    <message>
        <source>Wayland 不让程序看到它没有绑定的按键</source>
        <translation>Wayland lets no program see keys it did not bind</translation>
    </message>
    <message>
        <source>Wayland 不让程序移动别的程序的窗口</source>
        <translation>Wayland lets no program move other programs' windows</translation>
    </message>
    <message>
        <source>Win+E</source>
        <translation>Win+E</translation>
    </message>
    <message>
        <source>Win+Space</source>
        <translation>Win+Space</translation>
    </message>
    <message>
        <source>— %@ 会话</source>
        <translation>— %@ session</translation>
    </message>
    <message>
        <source>“Corvel计划”页的头像</source>
        <translation>The avatar of the “Corvel Project” page</translation>
    </message>
    <message>
        <source>不可以</source>
        <translation>No</translation>
    </message>
    <message>
        <source>全局快捷键</source>
        <translation>Global shortcuts</translation>
    </message>
    <message>
        <source>%@ 秒内没有截到</source>
        <translation>Nothing was captured within %@ seconds</translation>
    </message>
    <message>
        <source>Tovrane 自测 %@</source>
        <translation>Tovrane self-test %@</translation>
    </message>
    <message>
        <source>剪贴板经过合成器写入再读回</source>
        <translation>The clipboard written and read back through the compositor</translation>
    </message>
    <message>
        <source>截下整个屏幕</source>
        <translation>A still of the whole screen</translation>
    </message>
    <message>
        <source>截到 %@×%@，要的是 %@×%@</source>
        <translation>Captured %@×%@, asked for %@×%@</translation>
    </message>
    <message>
        <source>没有可截的显示器</source>
        <translation>No display to capture</translation>
    </message>
    <message>
        <source>没能写入剪贴板</source>
        <translation>Could not write the clipboard</translation>
    </message>
    <message>
        <source>读回的是：%@</source>
        <translation>Read back: %@</translation>
    </message>
    <message>
        <source>剪贴板历史的命令打开面板，面板拿到键盘</source>
        <translation>The clipboard history command opens the panel, which takes the keyboard</translation>
    </message>
    <message>
        <source>剪贴板历史（C1、C2）</source>
        <translation>Clipboard history (C1, C2)</translation>
    </message>
    <message>
        <source>功能</source>
        <translation>Feature</translation>
    </message>
    <message>
        <source>双击 Control、Win 和 Alt 的习惯</source>
        <translation>Double Control, the Win and Alt habits</translation>
    </message>
    <message>
        <source>可以</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>程序没有连上 %@</source>
        <translation>The program has not connected to %@</translation>
    </message>
    <message>
        <source>程序没有连上 %@：条目只放到剪贴板，请自己粘贴</source>
        <translation>The program has not connected to %@: the item is only put on the clipboard; paste it yourself</translation>
    </message>
    <message>
        <source>合成器没有 %@ 协议：只记下本程序的窗口有焦点时剪贴板上的内容；要记下每次复制，需要 X11 会话或桌面自己的剪贴板扩展</source>
        <translation>The compositor has no %@ protocol: only what is on the clipboard while a window of the program has the focus is recorded; recording every copy needs an X11 session or the desktop's own clipboard extension</translation>
    </message>
    <message>
        <source>合成器没有 %@</source>
        <translation>The compositor has no %@</translation>
    </message>
    <message>
        <source>合成器没有 %@：条目只放到剪贴板，请自己粘贴</source>
        <translation>The compositor has no %@: the item is only put on the clipboard; paste it yourself</translation>
    </message>
    <message>
        <source>在「系统设置 → 快捷键」里添加命令 %@，按键设为 %@</source>
        <translation>In System Settings → Shortcuts add the command %@ with the keys %@</translation>
    </message>
    <message>
        <source>在「设置 → 键盘 → 自定义快捷键」里添加命令 %@，按键设为 %@</source>
        <translation>In Settings → Keyboard → Custom Shortcuts add the command %@ with the keys %@</translation>
    </message>
    <message>
        <source>在桌面的键盘设置里把 %@ 绑定到命令 %@</source>
        <translation>In the desktop's keyboard settings bind %@ to the command %@</translation>
    </message>
    <message>
        <source>在桌面的键盘设置里给命令 %@ 设一个按键</source>
        <translation>In the desktop's keyboard settings give the command %@ a key</translation>
    </message>
    <message>
        <source>在桌面自己的键盘设置里把按键绑定到程序的命令（设置里列出每条命令）</source>
        <translation>Bind keys to the program's commands in the desktop's own keyboard settings (the settings list each command)</translation>
    </message>
    <message>
        <source>已显示</source>
        <translation>shown</translation>
    </message>
    <message>
        <source>截图</source>
        <translation>Screen capture</translation>
    </message>
    <message>
        <source>按键和鼠标的改写</source>
        <translation>Remapping keys and the mouse</translation>
    </message>
    <message>
        <source>显示器的缩放和刷新率</source>
        <translation>The displays' scale and refresh rate</translation>
    </message>
    <message>
        <source>这个会话里请在桌面自己的显示设置里改</source>
        <translation>In this session, change them in the desktop's own display settings</translation>
    </message>
    <message>
        <source>文件对话框</source>
        <translation>File dialog</translation>
    </message>
    <message>
        <source>文字编辑按键</source>
        <translation>Text editing keys</translation>
    </message>
    <message>
        <source>桌面里设的按键</source>
        <translation>The key set in the desktop</translation>
    </message>
    <message>
        <source>没有显示</source>
        <translation>not shown</translation>
    </message>
    <message>
        <source>知道了</source>
        <translation>Got It</translation>
    </message>
    <message>
        <source>窗口吸附</source>
        <translation>Window snapping</translation>
    </message>
    <message>
        <source>粘贴到前台程序</source>
        <translation>Paste into the front application</translation>
    </message>
    <message>
        <source>系统设置搜索</source>
        <translation>System settings search</translation>
    </message>
    <message>
        <source>聚焦搜索</source>
        <translation>Spotlight</translation>
    </message>
    <message>
        <source>设置窗口</source>
        <translation>Settings window</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>这个会话的全局按键归桌面管：在桌面的键盘设置里加上这一条</source>
        <translation>In this session the desktop owns global keys: add this to the desktop's keyboard settings</translation>
    </message>
    <message>
        <source>这是 %@ 会话。合成器和桌面门户允许的事 Tovrane 照常做，不允许的不提供：</source>
        <translation>This is a %@ session. Tovrane does what the compositor and the desktop portals allow, and does not offer the rest:</translation>
    </message>
    <message>
        <source>这组要用模拟的 Finder，%@ 上没有</source>
        <translation>this group needs the simulated Finder, which %@ does not have</translation>
    </message>
    <message>
        <source>这里</source>
        <translation>Here</translation>
    </message>
    <message>
        <source>通过 %@ 向前台程序发送粘贴键</source>
        <translation>sends the paste key to the front application through %@</translation>
    </message>
    <message>
        <source>通过 %@ 向桌面登记快捷键</source>
        <translation>registers shortcuts with the desktop through %@</translation>
    </message>
    <message>
        <source>通过 %@ 记录每个程序的复制</source>
        <translation>records every program's copies through %@</translation>
    </message>
    <message>
        <source>通过 %@ 读取屏幕</source>
        <translation>reads the screen through %@</translation>
    </message>
    <message>
        <source>面板%@，当前窗口：%@</source>
        <translation>panel %@, active window: %@</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>终端粘贴</source>
        <translation>Terminal paste</translation>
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
        <source>正在读取…</source>
        <translation>Reading…</translation>
    </message>
    <message>
        <source>暂不可用</source>
        <translation>Unavailable</translation>
    </message>
    <message>
        <source>内存用量</source>
        <translation>Memory Used</translation>
    </message>
    <message>
        <source>风扇</source>
        <translation>Fan</translation>
    </message>
    <message>
        <source>风扇 %ld</source>
        <translation>Fan %ld</translation>
    </message>
    <message>
        <source>无风扇</source>
        <translation>No Fan</translation>
    </message>
    <message>
        <source>开发版</source>
        <translation>Development Build</translation>
    </message>
    <message>
        <source>更新服务繁忙，请稍后重试。</source>
        <translation>The update service is busy. Please try again later.</translation>
    </message>
    <message>
        <source>更新服务返回了错误（%ld）。</source>
        <translation>The update service returned an error (%ld).</translation>
    </message>
    <message>
        <source>没有权限替换“%@”里的程序，请手动安装。</source>
        <translation>No permission to replace the app in “%@”. Please install it manually.</translation>
    </message>
    <message>
        <source>安装时出错（%@）。</source>
        <translation>Installation failed (%@).</translation>
    </message>
    <message>
        <source>更新信息无效，请稍后重试。</source>
        <translation>The update information is invalid. Please try again later.</translation>
    </message>
    <message>
        <source>下载的文件不完整，请重试。</source>
        <translation>The downloaded file is incomplete. Please try again.</translation>
    </message>
    <message>
        <source>下载的文件与更新信息里的校验值不符，请重试。</source>
        <translation>The downloaded file does not match the checksum in the update information. Please try again.</translation>
    </message>
    <message>
        <source>安装包里没有找到 Tovrane。</source>
        <translation>Tovrane was not found in the package.</translation>
    </message>
    <message>
        <source>新版本的签名校验失败，已拒绝安装。请稍后重试或联系开发者。</source>
        <translation>The new version failed signature verification and was not installed. Please try again later or contact the developer.</translation>
    </message>
    <message>
        <source>安装包里有指向包外的链接，已拒绝安装。请稍后重试或联系开发者。</source>
        <translation>The package holds a link that points outside it and was not installed. Please try again later or contact the developer.</translation>
    </message>
    <message>
        <source>安装包里有带特殊运行权限（setuid/setgid）的文件，已拒绝安装。请稍后重试或联系开发者。</source>
        <translation>The package holds a file with special run permissions (setuid/setgid) and was not installed. Please try again later or contact the developer.</translation>
    </message>
    <message>
        <source>安装包里有设备、管道或套接字这类特殊文件，已拒绝安装。请稍后重试或联系开发者。</source>
        <translation>The package holds a special file (a device, pipe or socket) and was not installed. Please try again later or contact the developer.</translation>
    </message>
    <message>
        <source>安装包里的程序不对，没有安装。</source>
        <translation>The package holds the wrong app; nothing was installed.</translation>
    </message>
    <message>
        <source>更新信息不是有效的 JSON。</source>
        <translation>The update information is not valid JSON.</translation>
    </message>
    <message>
        <source>更新信息不是一个 JSON 对象。</source>
        <translation>The update information is not a JSON object.</translation>
    </message>
    <message>
        <source>更新信息缺少“%@”。</source>
        <translation>The update information lacks “%@”.</translation>
    </message>
    <message>
        <source>更新信息里“%@”的类型不对。</source>
        <translation>“%@” in the update information has the wrong type.</translation>
    </message>
    <message>
        <source>更新信息里“%@”不是有效的网址。</source>
        <translation>“%@” in the update information is not a valid address.</translation>
    </message>
    <message>
        <source>请求超时。</source>
        <translation>The request timed out.</translation>
    </message>
    <message>
        <source>下载的内容无法保存。</source>
        <translation>The downloaded data could not be saved.</translation>
    </message>
    <message>
        <source>磁盘空间不足。</source>
        <translation>There is not enough disk space.</translation>
    </message>
    <message>
        <source>没有权限操作更新用的文件。</source>
        <translation>No permission for the files of the update.</translation>
    </message>
    <message>
        <source>磁盘是只读的。</source>
        <translation>The disk is read-only.</translation>
    </message>
    <message>
        <source>系统操作失败。</source>
        <translation>A system operation failed.</translation>
    </message>
    <message>
        <source>服务器拒绝了连接。</source>
        <translation>The server refused the connection.</translation>
    </message>
    <message>
        <source>服务器中断了连接。</source>
        <translation>The server closed the connection.</translation>
    </message>
    <message>
        <source>找不到服务器，请检查网络连接。</source>
        <translation>The server was not found. Please check the network connection.</translation>
    </message>
    <message>
        <source>连接服务器超时。</source>
        <translation>The connection to the server timed out.</translation>
    </message>
    <message>
        <source>连接被中止。</source>
        <translation>The connection was aborted.</translation>
    </message>
    <message>
        <source>无法与服务器建立安全连接。</source>
        <translation>A secure connection to the server could not be made.</translation>
    </message>
    <message>
        <source>网络暂时不可用，请检查网络连接。</source>
        <translation>The network is unavailable for now. Please check the network connection.</translation>
    </message>
    <message>
        <source>服务器的转向无效。</source>
        <translation>The server redirected to an invalid address.</translation>
    </message>
    <message>
        <source>无法通过代理服务器连接。</source>
        <translation>The connection through the proxy server failed.</translation>
    </message>
    <message>
        <source>与服务器通信出错。</source>
        <translation>The exchange with the server failed.</translation>
    </message>
    <message>
        <source>服务器返回了错误。</source>
        <translation>The server returned an error.</translation>
    </message>
    <message>
        <source>网络出错。</source>
        <translation>A network error occurred.</translation>
    </message>
    <message>
        <source>%@（%@）</source>
        <translation>%@ (%@)</translation>
    </message>
    <message>
        <source>正在检查更新…</source>
        <translation>Checking for updates…</translation>
    </message>
    <message>
        <source>没有只属于你的临时文件夹，无法下载。</source>
        <translation>There is no private temporary folder to download into.</translation>
    </message>
    <message>
        <source>无法创建下载文件夹。</source>
        <translation>The download folder could not be created.</translation>
    </message>
    <message>
        <source>检查更新失败</source>
        <translation>Update check failed</translation>
    </message>
    <message>
        <source>Tovrane %@ 可以更新了</source>
        <translation>Tovrane %@ is available</translation>
    </message>
    <message>
        <source>已经是最新版本</source>
        <translation>You’re up to date</translation>
    </message>
    <message>
        <source>你现在用的是 %@。更新后设置和授权都会保留。</source>
        <translation>You are using %@. Your settings and permissions are kept after the update.</translation>
    </message>
    <message>
        <source>Tovrane %@ 是目前最新的版本。</source>
        <translation>Tovrane %@ is the latest version.</translation>
    </message>
    <message>
        <source>正在下载 %ld%%</source>
        <translation>Downloading %ld%%</translation>
    </message>
    <message>
        <source>正在安装，装好后自动重新打开…</source>
        <translation>Installing; Tovrane reopens when done…</translation>
    </message>
    <message>
        <source>跳过这个版本</source>
        <translation>Skip This Version</translation>
    </message>
    <message>
        <source>打开官网下载</source>
        <translation>Download from Website</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>好</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>以后再说</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>立即更新</source>
        <translation>Update Now</translation>
    </message>
    <message>
        <source>查看完整更新说明</source>
        <translation>Full Release Notes</translation>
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
        <source>本地网络监听失败，请检查系统“本地网络”权限</source>
        <translation>Could not listen on the local network; check the system&apos;s Local Network permission</translation>
    </message>
    <message>
        <source>地址可达，但对方不在同一共享组。请先配对或使用同一个群组邀请码</source>
        <translation>The address answers, but that computer is not in the same sharing group. Pair first or use the same group invite code</translation>
    </message>
    <message>
        <source>对方已移除本设备，需要重新配对才能加入</source>
        <translation>The other computer removed this device; pair again to join</translation>
    </message>
    <message>
        <source>对方拒绝了连接（%@）</source>
        <translation>The other computer refused the connection (%@)</translation>
    </message>
    <message>
        <source>连接 %@ 超时，请确认对方已开启共享且防火墙已放行端口</source>
        <translation>Connecting to %@ timed out; check that sharing is on there and the firewall lets the port through</translation>
    </message>
    <message>
        <source>身份校验失败，请确认两台电脑使用同一个群组邀请码</source>
        <translation>The identity check failed; make sure both computers use the same group invite code</translation>
    </message>
    <message>
        <source>无法连接到 %@，请确认对方在同一局域网/虚拟局域网且已开启共享</source>
        <translation>Cannot connect to %@; check that it is on the same local or virtual network and has sharing on</translation>
    </message>
    <message>
        <source>来源设备已离线，暂时无法接收文件</source>
        <translation>The source device is offline; the file cannot be received for now</translation>
    </message>
    <message>
        <source>跨设备剪贴板共享未开启</source>
        <translation>Clipboard sharing between devices is off</translation>
    </message>
    <message>
        <source>搜索剪贴板，支持拼音、首字母和 @应用名</source>
        <translation>Search the clipboard: pinyin, initials and @app name work</translation>
    </message>
    <message>
        <source>搜索剪贴板</source>
        <translation>Search Clipboard</translation>
    </message>
    <message>
        <source>按来源应用筛选</source>
        <translation>Filter by Source App</translation>
    </message>
    <message>
        <source>全部清除</source>
        <translation>Clear All</translation>
    </message>
    <message>
        <source>清除未固定且未分组的记录</source>
        <translation>Clear the records that are neither pinned nor in a group</translation>
    </message>
    <message>
        <source>输入备注</source>
        <translation>Enter a note</translation>
    </message>
    <message>
        <source>保存备注</source>
        <translation>Save Note</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>筛选</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>返回全部分类</source>
        <translation>Back to All Categories</translation>
    </message>
    <message>
        <source>分组与默认标签页（⌘G）</source>
        <translation>Groups and Default Tab (⌘G)</translation>
    </message>
    <message>
        <source>分组</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>已撤销删除</source>
        <translation>Deletion undone</translation>
    </message>
    <message>
        <source>点击切换合并粘贴分隔符</source>
        <translation>Click to switch the separator of a merged paste</translation>
    </message>
    <message>
        <source>已钉住 · 连续粘贴</source>
        <translation>Pinned · Paste Again and Again</translation>
    </message>
    <message>
        <source>记录已暂停</source>
        <translation>Recording Paused</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>清除合并选择</source>
        <translation>Clear Merge Selection</translation>
    </message>
    <message>
        <source>输入新分组名称</source>
        <translation>Enter a name for the new group</translation>
    </message>
    <message>
        <source>输入新的分组名称</source>
        <translation>Enter the new name of the group</translation>
    </message>
    <message>
        <source>输入分组名称（回车进入）</source>
        <translation>Enter a group name (Return opens it)</translation>
    </message>
    <message>
        <source>合并粘贴</source>
        <translation>Merged Paste</translation>
    </message>
    <message>
        <source>仅显示 %@ 的记录</source>
        <translation>Only records from %@</translation>
    </message>
    <message>
        <source>所有来源</source>
        <translation>All Sources</translation>
    </message>
    <message>
        <source>取消钉住窗口（⌘T）</source>
        <translation>Unpin Window (⌘T)</translation>
    </message>
    <message>
        <source>钉住窗口以便连续粘贴（⌘T）</source>
        <translation>Pin the window to paste several times (⌘T)</translation>
    </message>
    <message>
        <source>取消钉住窗口</source>
        <translation>Unpin Window</translation>
    </message>
    <message>
        <source>钉住窗口</source>
        <translation>Pin Window</translation>
    </message>
    <message>
        <source>%ld 条</source>
        <translation>%ld items</translation>
    </message>
    <message>
        <source>正在载入历史…</source>
        <translation>Loading history…</translation>
    </message>
    <message>
        <source>读取完成后，记录会出现在这里</source>
        <translation>Your items will appear here once they are read</translation>
    </message>
    <message>
        <source>再点一次清除</source>
        <translation>Click Again to Clear</translation>
    </message>
    <message>
        <source>还没有记录</source>
        <translation>No Records Yet</translation>
    </message>
    <message>
        <source>没有找到</source>
        <translation>Nothing Found</translation>
    </message>
    <message>
        <source>复制的文字、图片和文件会出现在这里</source>
        <translation>Copied text, images and files will appear here</translation>
    </message>
    <message>
        <source>这个分组还没有记录</source>
        <translation>This group has no records yet</translation>
    </message>
    <message>
        <source>换个关键词，或者试试拼音首字母</source>
        <translation>Try another keyword, or the pinyin initials</translation>
    </message>
    <message>
        <source>这个分类还没有记录</source>
        <translation>This category has no records yet</translation>
    </message>
    <message>
        <source>共享已暂停</source>
        <translation>Sharing Paused</translation>
    </message>
    <message>
        <source>已连接 %ld 台</source>
        <translation>Connected to %ld devices</translation>
    </message>
    <message>
        <source>等待设备</source>
        <translation>Waiting for Devices</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>跨设备剪贴板共享</source>
        <translation>Cross-Device Clipboard Sharing</translation>
    </message>
    <message>
        <source>在线设备：%@</source>
        <translation>Online devices: %@</translation>
    </message>
    <message>
        <source>已选 %ld 条</source>
        <translation>%ld selected</translation>
    </message>
    <message>
        <source>分隔：%@</source>
        <translation>Separator: %@</translation>
    </message>
    <message>
        <source>自定义分组</source>
        <translation>Custom Groups</translation>
    </message>
    <message>
        <source>重命名当前分组…</source>
        <translation>Rename Current Group…</translation>
    </message>
    <message>
        <source>删除当前分组（保留条目）</source>
        <translation>Delete Current Group (Keep Records)</translation>
    </message>
    <message>
        <source>已删除分组，按 ⌘Z 可撤销</source>
        <translation>Group deleted; press ⌘Z to undo</translation>
    </message>
    <message>
        <source>新建分组…</source>
        <translation>New Group…</translation>
    </message>
    <message>
        <source>快速查找分组（⌘G）</source>
        <translation>Find Group (⌘G)</translation>
    </message>
    <message>
        <source>打开时默认显示此栏</source>
        <translation>Show This Tab When Opening</translation>
    </message>
    <message>
        <source>打开时记住上次查看的栏</source>
        <translation>Remember the Last Tab When Opening</translation>
    </message>
    <message>
        <source>合并粘贴 %ld 条</source>
        <translation>Merge-Paste %ld Items</translation>
    </message>
    <message>
        <source>保留格式粘贴</source>
        <translation>Paste Keeping Formatting</translation>
    </message>
    <message>
        <source>粘贴为纯文本</source>
        <translation>Paste as Plain Text</translation>
    </message>
    <message>
        <source>在浏览器中打开</source>
        <translation>Open in Browser</translation>
    </message>
    <message>
        <source>用预览打开</source>
        <translation>Open with Preview</translation>
    </message>
    <message>
        <source>保存到“下载”</source>
        <translation>Save to Downloads</translation>
    </message>
    <message>
        <source>复制图中文字</source>
        <translation>Copy Text in Picture</translation>
    </message>
    <message>
        <source>贴到屏幕</source>
        <translation>Pin to Screen</translation>
    </message>
    <message>
        <source>修改文字…</source>
        <translation>Edit Text…</translation>
    </message>
    <message>
        <source>从合并粘贴移除</source>
        <translation>Remove from Merge Paste</translation>
    </message>
    <message>
        <source>加入合并粘贴</source>
        <translation>Add to Merge Paste</translation>
    </message>
    <message>
        <source>保存 %ld 条为文件…</source>
        <translation>Save %ld Items as Files…</translation>
    </message>
    <message>
        <source>保存为文件…</source>
        <translation>Save as File…</translation>
    </message>
    <message>
        <source>合并保存为一个文件…</source>
        <translation>Merge and Save as One File…</translation>
    </message>
    <message>
        <source>发送到设备</source>
        <translation>Send to Device</translation>
    </message>
    <message>
        <source>全部在线设备</source>
        <translation>All Online Devices</translation>
    </message>
    <message>
        <source>遮住内容</source>
        <translation>Hide Content</translation>
    </message>
    <message>
        <source>编辑备注…</source>
        <translation>Edit Note…</translation>
    </message>
    <message>
        <source>添加备注…</source>
        <translation>Add Note…</translation>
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
        <source>上移</source>
        <translation>Move Up</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>Move Down</translation>
    </message>
    <message>
        <source>已移到分组“%@”</source>
        <translation>Moved to the group “%@”</translation>
    </message>
    <message>
        <source>移到新分组…</source>
        <translation>Move to New Group…</translation>
    </message>
    <message>
        <source>移出分组</source>
        <translation>Remove from Group</translation>
    </message>
    <message>
        <source>已移出分组</source>
        <translation>Removed from group</translation>
    </message>
    <message>
        <source>删除 %ld 条</source>
        <translation>Delete %ld Items</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>文件搜索框只能粘贴文字</source>
        <translation>The file search box takes only text</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>表格</source>
        <translation>Table</translation>
    </message>
    <message>
        <source>网页</source>
        <translation>Web page</translation>
    </message>
    <message>
        <source>数据</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>脚本</source>
        <translation>Script</translation>
    </message>
    <message>
        <source>没有可保存的内容</source>
        <translation>Nothing here can be saved</translation>
    </message>
    <message>
        <source>保存到这里</source>
        <translation>Save Here</translation>
    </message>
    <message>
        <source>选择合并保存文件的文件夹</source>
        <translation>Choose the folder for the merged file</translation>
    </message>
    <message>
        <source>选择保存文件的文件夹</source>
        <translation>Choose the folder to save the files in</translation>
    </message>
    <message>
        <source>已保存 %ld 个文件</source>
        <translation>Saved %ld files</translation>
    </message>
    <message>
        <source>保存文件失败</source>
        <translation>Saving the files failed</translation>
    </message>
    <message>
        <source>无法创建文件夹 %@</source>
        <translation>Could not create the folder %@</translation>
    </message>
    <message>
        <source>未能写入剪贴板</source>
        <translation>Could not write to the clipboard</translation>
    </message>
    <message>
        <source>正在从 %@ 接收文件…</source>
        <translation>Receiving files from %@…</translation>
    </message>
    <message>
        <source>正在从 %@ 接收文件… %ld%%</source>
        <translation>Receiving files from %@… %ld%%</translation>
    </message>
    <message>
        <source>正在检查文件…</source>
        <translation>Checking files…</translation>
    </message>
    <message>
        <source>剪贴板已更改，请重试</source>
        <translation>The clipboard changed; please try again</translation>
    </message>
    <message>
        <source>已复制</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>已复制 %@</source>
        <translation>Copied %@</translation>
    </message>
    <message>
        <source>合并内容太长，请减少选择的条目</source>
        <translation>The merged content is too long; select fewer items</translation>
    </message>
    <message>
        <source>正在识别文字…</source>
        <translation>Recognising text…</translation>
    </message>
    <message>
        <source>图片里没有可复制的文字</source>
        <translation>There is no text in the image to copy</translation>
    </message>
    <message>
        <source>剪贴板已更改，请重新取字</source>
        <translation>The clipboard changed; extract the text again</translation>
    </message>
    <message>
        <source>已复制识别的文字</source>
        <translation>Recognised text copied</translation>
    </message>
    <message>
        <source>已保存修改</source>
        <translation>Changes saved</translation>
    </message>
    <message>
        <source>内容不能为空</source>
        <translation>The content cannot be empty</translation>
    </message>
    <message>
        <source>历史里已有完全相同的文字</source>
        <translation>The history already holds exactly the same text</translation>
    </message>
    <message>
        <source>无法修改此条目</source>
        <translation>This item cannot be changed</translation>
    </message>
    <message>
        <source>已创建分组“%@”</source>
        <translation>Group “%@” created</translation>
    </message>
    <message>
        <source>没有找到分组“%@”</source>
        <translation>No group named “%@” found</translation>
    </message>
    <message>
        <source>已清除历史，按 ⌘Z 可撤销</source>
        <translation>History cleared; press ⌘Z to undo</translation>
    </message>
    <message>
        <source>已删除 %ld 条，按 ⌘Z 可撤销</source>
        <translation>%ld items deleted; press ⌘Z to undo</translation>
    </message>
    <message>
        <source>已删除，按 ⌘Z 可撤销</source>
        <translation>Deleted; press ⌘Z to undo</translation>
    </message>
    <message>
        <source>关闭大图</source>
        <translation>Close Large Image</translation>
    </message>
    <message>
        <source>内容已遮住</source>
        <translation>Content hidden</translation>
    </message>
    <message>
        <source>图片 %@</source>
        <translation>Image %@</translation>
    </message>
    <message>
        <source>更多操作</source>
        <translation>More Actions</translation>
    </message>
    <message>
        <source>最近</source>
        <translation>Recent</translation>
    </message>
    <message>
        <source>编辑图片标注</source>
        <translation>Edit Image Annotations</translation>
    </message>
    <message>
        <source>完成标注</source>
        <translation>Finish Annotating</translation>
    </message>
    <message>
        <source>正在应用标注…</source>
        <translation>Applying Annotations…</translation>
    </message>
    <message>
        <source>所有类型</source>
        <translation>All Kinds</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source>文档</source>
        <translation>Documents</translation>
    </message>
    <message>
        <source>图片文件</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>音频</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>压缩包</source>
        <translation>Archives</translation>
    </message>
    <message>
        <source>代码与配置</source>
        <translation>Code &amp; Config</translation>
    </message>
    <message>
        <source>最匹配</source>
        <translation>Best Match</translation>
    </message>
    <message>
        <source>名称升序</source>
        <translation>Name (A–Z)</translation>
    </message>
    <message>
        <source>名称降序</source>
        <translation>Name (Z–A)</translation>
    </message>
    <message>
        <source>所在目录</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>所在目录降序</source>
        <translation>Folder (Descending)</translation>
    </message>
    <message>
        <source>修改时间：最新</source>
        <translation>Date Modified: Newest</translation>
    </message>
    <message>
        <source>修改时间：最早</source>
        <translation>Date Modified: Oldest</translation>
    </message>
    <message>
        <source>大小：从大到小</source>
        <translation>Size: Largest First</translation>
    </message>
    <message>
        <source>大小：从小到大</source>
        <translation>Size: Smallest First</translation>
    </message>
    <message>
        <source>不限时间</source>
        <translation>Any Time</translation>
    </message>
    <message>
        <source>今天</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>最近 7 天</source>
        <translation>Last 7 Days</translation>
    </message>
    <message>
        <source>最近 30 天</source>
        <translation>Last 30 Days</translation>
    </message>
    <message>
        <source>今年</source>
        <translation>This Year</translation>
    </message>
    <message>
        <source>自定义范围</source>
        <translation>Custom Range</translation>
    </message>
    <message>
        <source>不限</source>
        <comment>any file size</comment>
        <translation>Any Size</translation>
    </message>
    <message>
        <source>不限</source>
        <comment>any date modified</comment>
        <translation>Any Time</translation>
    </message>
    <message>
        <source>不限</source>
        <comment>any folder</comment>
        <translation>Anywhere</translation>
    </message>
    <message>
        <source>不限</source>
        <comment>any file kind</comment>
        <translation>All Kinds</translation>
    </message>
    <message>
        <source>不限</source>
        <comment>kept for no limit of days</comment>
        <translation>Forever</translation>
    </message>
    <message>
        <source>自定义修改时间</source>
        <translation>Custom Date Modified</translation>
    </message>
    <message>
        <source>自定义大小</source>
        <translation>Custom Size</translation>
    </message>
    <message>
        <source>起始日期 YYYY-MM-DD</source>
        <translation>Start date YYYY-MM-DD</translation>
    </message>
    <message>
        <source>结束日期 YYYY-MM-DD</source>
        <translation>End date YYYY-MM-DD</translation>
    </message>
    <message>
        <source>最小大小（MB）</source>
        <translation>Minimum size (MB)</translation>
    </message>
    <message>
        <source>最大大小（MB）</source>
        <translation>Maximum size (MB)</translation>
    </message>
    <message>
        <source>文件与功能</source>
        <translation>Files &amp; Features</translation>
    </message>
    <message>
        <source>%@  Ctrl+E</source>
        <translation>%@  Ctrl+E</translation>
    </message>
    <message>
        <source>%ld 项结果</source>
        <translation>%ld results</translation>
    </message>
    <message>
        <source>共享已离线，用%@重新连接</source>
        <translation>The share is offline. Reconnect it in %@.</translation>
    </message>
    <message>
        <source>切换范围</source>
        <translation>Switch scope</translation>
    </message>
    <message>
        <source>前往文件夹</source>
        <translation>Go to folder</translation>
    </message>
    <message>
        <source>在此搜索</source>
        <translation>Search here</translation>
    </message>
    <message>
        <source>展开搜索面板</source>
        <translation>Expand search panel</translation>
    </message>
    <message>
        <source>已显示 %ld 项</source>
        <translation>%ld items shown</translation>
    </message>
    <message>
        <source>快速查看</source>
        <translation>Quick Look</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>排序</source>
        <translation>Sort</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>搜索文件、内容或系统功能</source>
        <translation>Search files, contents or system features</translation>
    </message>
    <message>
        <source>搜索文件或系统功能</source>
        <translation>Search files or system features</translation>
    </message>
    <message>
        <source>搜索文件里的文字</source>
        <translation>Search the text in files</translation>
    </message>
    <message>
        <source>搜索此文件夹及子文件夹</source>
        <translation>Search this folder and its subfolders</translation>
    </message>
    <message>
        <source>搜索此文件夹里的正文</source>
        <translation>Search the text in this folder</translation>
    </message>
    <message>
        <source>搜索范围</source>
        <translation>Search scope</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Collapse</translation>
    </message>
    <message>
        <source>收起搜索面板</source>
        <translation>Collapse search panel</translation>
    </message>
    <message>
        <source>无法打开这个文件夹，请检查路径或访问权限</source>
        <translation>Can't open this folder. Check the path or the access rights.</translation>
    </message>
    <message>
        <source>显示筛选</source>
        <translation>Show filters</translation>
    </message>
    <message>
        <source>查找要前往的位置</source>
        <translation>Find the place to go to</translation>
    </message>
    <message>
        <source>正在建立索引，马上就好…</source>
        <translation>Building the index, almost done…</translation>
    </message>
    <message>
        <source>正在扫描外接硬盘，结果可能还不全…</source>
        <translation>Scanning external drives, results may be incomplete…</translation>
    </message>
    <message>
        <source>正在搜索…</source>
        <translation>Searching…</translation>
    </message>
    <message>
        <source>正在收录共享中的文件…</source>
        <translation>Taking in the files on the share…</translation>
    </message>
    <message>
        <source>正在读取文件内容</source>
        <translation>Reading file contents</translation>
    </message>
    <message>
        <source>正在读取文件内容，结果可能还不全…</source>
        <translation>Reading file contents, results may be incomplete…</translation>
    </message>
    <message>
        <source>此文件夹及子文件夹中没有匹配项</source>
        <translation>No matches in this folder and its subfolders</translation>
    </message>
    <message>
        <source>此范围内没有匹配的已收录正文</source>
        <translation>No matching indexed text in this scope</translation>
    </message>
    <message>
        <source>没有匹配筛选条件的项目</source>
        <translation>No items match the filters</translation>
    </message>
    <message>
        <source>没有找到，换个关键词或试试拼音首字母</source>
        <translation>Nothing found. Try another keyword or the pinyin initials.</translation>
    </message>
    <message>
        <source>筛选已启用</source>
        <translation>Filters on</translation>
    </message>
    <message>
        <source>继续加载</source>
        <translation>Load more</translation>
    </message>
    <message>
        <source>至少输入两个汉字或三个字母才搜内容</source>
        <translation>Type at least two Chinese characters or three letters to search contents</translation>
    </message>
    <message>
        <source>试试“耳机连不上”</source>
        <translation>Try “headphones won't connect”</translation>
    </message>
    <message>
        <source>输入关键词</source>
        <translation>Enter a keyword</translation>
    </message>
    <message>
        <source>输入关键词或选择筛选条件</source>
        <translation>Type keywords or choose filters</translation>
    </message>
    <message>
        <source>输入要在文件内容里查找的关键词</source>
        <translation>Type the words to find inside files</translation>
    </message>
    <message>
        <source>返回上次搜索</source>
        <translation>Back to last search</translation>
    </message>
    <message>
        <source>返回常用项目夹</source>
        <translation>Back to pinned folders</translation>
    </message>
    <message>
        <source>这个文件夹里没有匹配的项目</source>
        <translation>No matching items in this folder</translation>
    </message>
    <message>
        <source>这个路径在当前搜索范围之外</source>
        <translation>This path is outside the current search scope</translation>
    </message>
    <message>
        <source>部分子文件夹无法读取，其余位置没有匹配项</source>
        <translation>Some subfolders can't be read; no matches elsewhere</translation>
    </message>
    <message>
        <source>隐藏筛选</source>
        <translation>Hide filters</translation>
    </message>
    <message>
        <source>需要访达授权，也可输入目录名称</source>
        <translation>Needs Finder access; you can also type a folder name</translation>
    </message>
    <message>
        <source>读取访达窗口的位置</source>
        <translation>Reading the Finder window's location</translation>
    </message>
    <message>
        <source>可在系统设置的“隐私与安全性 › 自动化”中允许访问访达，也可以直接搜索目录。</source>
        <translation>Allow access to Finder in System Settings › Privacy &amp; Security › Automation, or search for the folder directly.</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Contents</translation>
    </message>
    <message>
        <source>系统</source>
        <translation>System</translation>
    </message>
    <message>
        <source>访达当前目录</source>
        <translation>Current Finder Folder</translation>
    </message>
    <message>
        <source>常用项目夹</source>
        <translation>Pinned Folders</translation>
    </message>
    <message>
        <source>最近前往</source>
        <translation>Recently Visited</translation>
    </message>
    <message>
        <source>系统工具</source>
        <translation>System Tool</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>System Settings</translation>
    </message>
    <message>
        <source>无线局域网</source>
        <translation>Wi-Fi</translation>
    </message>
    <message>
        <source>蓝牙</source>
        <translation>Bluetooth</translation>
    </message>
    <message>
        <source>网络</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>防火墙</source>
        <translation>Firewall</translation>
    </message>
    <message>
        <source>声音输出</source>
        <translation>Sound Output</translation>
    </message>
    <message>
        <source>输入音量</source>
        <translation>Input Volume</translation>
    </message>
    <message>
        <source>排列显示器</source>
        <translation>Arrange Displays</translation>
    </message>
    <message>
        <source>夜览</source>
        <translation>Night Shift</translation>
    </message>
    <message>
        <source>外观</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>墙纸</source>
        <translation>Wallpaper</translation>
    </message>
    <message>
        <source>通知</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>专注模式</source>
        <translation>Focus</translation>
    </message>
    <message>
        <source>登录项</source>
        <translation>Login Items</translation>
    </message>
    <message>
        <source>储存空间</source>
        <translation>Storage</translation>
    </message>
    <message>
        <source>电池</source>
        <translation>Battery</translation>
    </message>
    <message>
        <source>锁定屏幕</source>
        <translation>Lock Screen</translation>
    </message>
    <message>
        <source>输入法</source>
        <translation>Input Sources</translation>
    </message>
    <message>
        <source>键盘快捷键</source>
        <translation>Keyboard Shortcuts</translation>
    </message>
    <message>
        <source>触控板</source>
        <translation>Trackpad</translation>
    </message>
    <message>
        <source>打印机与扫描仪</source>
        <translation>Printers &amp; Scanners</translation>
    </message>
    <message>
        <source>软件更新</source>
        <translation>Software Update</translation>
    </message>
    <message>
        <source>关于本机</source>
        <translation>About This Mac</translation>
    </message>
    <message>
        <source>活动监视器</source>
        <translation>Activity Monitor</translation>
    </message>
    <message>
        <source>磁盘工具</source>
        <translation>Disk Utility</translation>
    </message>
    <message>
        <source>终端</source>
        <translation>Terminal</translation>
    </message>
    <message>
        <source>时间机器</source>
        <translation>Time Machine</translation>
    </message>
    <message>
        <source>日期与时间</source>
        <translation>Date &amp; Time</translation>
    </message>
    <message>
        <source>语言与地区</source>
        <translation>Language &amp; Region</translation>
    </message>
    <message>
        <source>隔空投送</source>
        <translation>AirDrop</translation>
    </message>
    <message>
        <source>共享</source>
        <translation>Sharing</translation>
    </message>
    <message>
        <source>用户与群组</source>
        <translation>Users &amp; Groups</translation>
    </message>
    <message>
        <source>隐私与安全性</source>
        <translation>Privacy &amp; Security</translation>
    </message>
    <message>
        <source>麦克风权限</source>
        <translation>Microphone Access</translation>
    </message>
    <message>
        <source>摄像头权限</source>
        <translation>Camera Access</translation>
    </message>
    <message>
        <source>屏幕录制权限</source>
        <translation>Screen Recording Access</translation>
    </message>
    <message>
        <source>辅助功能权限</source>
        <translation>Accessibility Access</translation>
    </message>
    <message>
        <source>正在收录</source>
        <translation>Indexing</translation>
    </message>
    <message>
        <source>已收录</source>
        <translation>Indexed</translation>
    </message>
    <message>
        <source>共享已离线</source>
        <translation>Share offline</translation>
    </message>
    <message>
        <source>无法读取文件夹</source>
        <translation>Folder cannot be read</translation>
    </message>
    <message>
        <source>黑色</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>白色</source>
        <translation>White</translation>
    </message>
    <message>
        <source>箭头</source>
        <translation>Arrow</translation>
    </message>
    <message>
        <source>直线</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>矩形</source>
        <translation>Rectangle</translation>
    </message>
    <message>
        <source>椭圆</source>
        <translation>Ellipse</translation>
    </message>
    <message>
        <source>画笔</source>
        <translation>Pen</translation>
    </message>
    <message>
        <source>荧光笔</source>
        <translation>Highlighter</translation>
    </message>
    <message>
        <source>锚点标注</source>
        <translation>Anchor Outline</translation>
    </message>
    <message>
        <source>马赛克</source>
        <translation>Mosaic</translation>
    </message>
    <message>
        <source>实心遮挡</source>
        <translation>Solid Cover</translation>
    </message>
    <message>
        <source>聚光灯</source>
        <translation>Spotlight</translation>
    </message>
    <message>
        <source>文字标注</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>步骤序号</source>
        <translation>Step Number</translation>
    </message>
    <message>
        <source>像素马赛克</source>
        <translation>Pixelate</translation>
    </message>
    <message>
        <source>高斯模糊</source>
        <translation>Gaussian Blur</translation>
    </message>
    <message>
        <source>无箭头</source>
        <translation>No Arrows</translation>
    </message>
    <message>
        <source>起点箭头</source>
        <translation>Arrow at Start</translation>
    </message>
    <message>
        <source>终点箭头</source>
        <translation>Arrow at End</translation>
    </message>
    <message>
        <source>双向箭头</source>
        <translation>Arrows at Both Ends</translation>
    </message>
    <message>
        <source>实心箭头</source>
        <translation>Filled Head</translation>
    </message>
    <message>
        <source>空心箭头</source>
        <translation>Outlined Head</translation>
    </message>
    <message>
        <source>开口箭头</source>
        <translation>Open Head</translation>
    </message>
    <message>
        <source>左对齐</source>
        <translation>Align Left</translation>
    </message>
    <message>
        <source>居中对齐</source>
        <translation>Align Center</translation>
    </message>
    <message>
        <source>右对齐</source>
        <translation>Align Right</translation>
    </message>
    <message>
        <source>折线</source>
        <translation>Polyline</translation>
    </message>
    <message>
        <source>曲线</source>
        <translation>Curve</translation>
    </message>
    <message>
        <source>线宽 %ld pt</source>
        <translation>Width %ld pt</translation>
    </message>
    <message>
        <source>字号 %ld pt</source>
        <translation>Size %ld pt</translation>
    </message>
    <message>
        <source>强度 %ld</source>
        <translation>Strength %ld</translation>
    </message>
    <message>
        <source>遮罩 %ld%%</source>
        <translation>Shade %ld%%</translation>
    </message>
    <message>
        <source>键盘模式</source>
        <translation>Keyboard Mode</translation>
    </message>
    <message>
        <source>Ctrl 组合键</source>
        <translation>Ctrl Key Combinations</translation>
    </message>
    <message>
        <source>文字光标</source>
        <translation>Text Cursor</translation>
    </message>
    <message>
        <source>系统快捷键</source>
        <translation>System Shortcuts</translation>
    </message>
    <message>
        <source>Finder</source>
        <translation>Finder</translation>
    </message>
    <message>
        <source>截图快捷键</source>
        <translation>Screenshot Shortcuts</translation>
    </message>
    <message>
        <source>默认保存目录</source>
        <translation>Default Save Folder</translation>
    </message>
    <message>
        <source>远程桌面、虚拟机</source>
        <translation>Remote Desktop and Virtual Machines</translation>
    </message>
    <message>
        <source>另外不改写按键的应用</source>
        <translation>Other Apps Whose Keys Are Left Alone</translation>
    </message>
    <message>
        <source>指针不加速</source>
        <translation>No Pointer Acceleration</translation>
    </message>
    <message>
        <source>指针速度</source>
        <translation>Pointer Speed</translation>
    </message>
    <message>
        <source>滚轮方向和 Windows 一致</source>
        <translation>Wheel Direction as on Windows</translation>
    </message>
    <message>
        <source>按行滚动</source>
        <translation>Scroll by Lines</translation>
    </message>
    <message>
        <source>每格滚动</source>
        <translation>Amount per Wheel Notch</translation>
    </message>
    <message>
        <source>这个鼠标的驱动没有滚轮方向的设置，它照旧按原来的方向滚动</source>
        <translation>This mouse's driver has no wheel direction setting; it keeps scrolling the way it did</translation>
    </message>
    <message>
        <source>%@：%@</source>
        <translation>%@: %@</translation>
    </message>
    <message>
        <source>滚轮往下转，内容往上走。改的是鼠标自己的设置，关掉或退出 Tovrane 时恢复原来的方向</source>
        <translation>Turn the wheel down and the content moves up. This changes the mouse's own setting, which comes back when you switch this off or quit Tovrane</translation>
    </message>
    <message>
        <source>这台电脑的滚轮本来就没有滚动加速，每转一格滚几行由各个应用自己决定，Tovrane 改不了</source>
        <translation>The wheel on this computer already has no scroll acceleration; each application decides how many lines a notch scrolls, and Tovrane cannot change that</translation>
    </message>
    <message>
        <source>这台电脑的应用本来就用 Ctrl+滚轮放大缩小网页、文档和图片</source>
        <translation>Applications on this computer already zoom web pages, documents and pictures with Ctrl+wheel</translation>
    </message>
    <message>
        <source>按鼠标单独设置</source>
        <translation>Separate Settings per Mouse</translation>
    </message>
    <message>
        <source>鼠标侧键</source>
        <translation>Mouse Side Buttons</translation>
    </message>
    <message>
        <source>Ctrl+滚轮缩放</source>
        <translation>Ctrl + Wheel Zooms</translation>
    </message>
    <message>
        <source>光标大小</source>
        <translation>Cursor Size</translation>
    </message>
    <message>
        <source>重新建立索引</source>
        <translation>Rebuild the Index</translation>
    </message>
    <message>
        <source>搜索文件内容</source>
        <translation>Search File Contents</translation>
    </message>
    <message>
        <source>认图片里的文字</source>
        <translation>Recognise Text in Pictures</translation>
    </message>
    <message>
        <source>包括外接硬盘</source>
        <translation>Include External Drives</translation>
    </message>
    <message>
        <source>添加搜索目录…</source>
        <translation>Add a Search Folder…</translation>
    </message>
    <message>
        <source>拖到屏幕边缘分屏</source>
        <translation>Drag to a Screen Edge to Split</translation>
    </message>
    <message>
        <source>贴靠助手</source>
        <translation>Snap Assistant</translation>
    </message>
    <message>
        <source>显示器缩放</source>
        <translation>Display Scaling</translation>
    </message>
    <message>
        <source>刷新率</source>
        <translation>Refresh Rate</translation>
    </message>
    <message>
        <source>菜单栏样式</source>
        <translation>Menu Bar Style</translation>
    </message>
    <message>
        <source>合并 CPU 和 GPU</source>
        <translation>Combine CPU and GPU</translation>
    </message>
    <message>
        <source>刷新间隔</source>
        <translation>Refresh Interval</translation>
    </message>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>GPU</source>
        <translation>GPU</translation>
    </message>
    <message>
        <source>全局纯文本粘贴</source>
        <translation>System-wide Plain-Text Paste</translation>
    </message>
    <message>
        <source>最多保存</source>
        <translation>Keep at Most</translation>
    </message>
    <message>
        <source>保留时间</source>
        <translation>Retention Time</translation>
    </message>
    <message>
        <source>记录图片</source>
        <translation>Record Pictures</translation>
    </message>
    <message>
        <source>保留重复项</source>
        <translation>Keep Duplicates</translation>
    </message>
    <message>
        <source>默认粘贴为纯文本</source>
        <translation>Paste as Plain Text by Default</translation>
    </message>
    <message>
        <source>单击直接粘贴</source>
        <translation>A Single Click Pastes</translation>
    </message>
    <message>
        <source>粘贴后保持位置</source>
        <translation>Keep the Position after Pasting</translation>
    </message>
    <message>
        <source>打开时默认钉住窗口</source>
        <translation>Pin the Window When It Opens</translation>
    </message>
    <message>
        <source>再次打开时恢复预览</source>
        <translation>Restore the Preview on Reopening</translation>
    </message>
    <message>
        <source>我的设备</source>
        <translation>My Devices</translation>
    </message>
    <message>
        <source>收到内容时自动写入系统剪贴板</source>
        <translation>Write Received Content to the System Clipboard</translation>
    </message>
    <message>
        <source>小文件自动预取</source>
        <translation>Prefetch Small Files</translation>
    </message>
    <message>
        <source>已保存的手动设备地址（Tailscale / 跨网段）</source>
        <translation>Saved Manual Device Addresses (Tailscale / Other Subnets)</translation>
    </message>
    <message>
        <source>只保存在这台电脑上</source>
        <translation>Stored Only on This Computer</translation>
    </message>
    <message>
        <source>不记录这些应用复制的内容</source>
        <translation>Do Not Record What These Apps Copy</translation>
    </message>
    <message>
        <source>备份与还原</source>
        <translation>Backup and Restore</translation>
    </message>
    <message>
        <source>在 Finder 中显示</source>
        <translation>Show in Finder</translation>
    </message>
    <message>
        <source>清空历史…</source>
        <translation>Clear History…</translation>
    </message>
    <message>
        <source>一键授权</source>
        <translation>Grant Everything at Once</translation>
    </message>
    <message>
        <source>冲突检测</source>
        <translation>Conflict Detection</translation>
    </message>
    <message>
        <source>重新启动 Tovrane</source>
        <translation>Restart Tovrane</translation>
    </message>
    <message>
        <source>登录时自动启动</source>
        <translation>Start at Login</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>发送匿名统计</source>
        <translation>Send Anonymous Statistics</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>自动检查更新</source>
        <translation>Check for Updates Automatically</translation>
    </message>
    <message>
        <source>您的建议非常重要</source>
        <translation>Your Suggestions Matter</translation>
    </message>
    <message>
        <source>Tovrane 设置</source>
        <translation>Tovrane Settings</translation>
    </message>
    <message>
        <source>搜索设置</source>
        <translation>Search Settings</translation>
    </message>
    <message>
        <source>没有找到相关设置</source>
        <translation>No matching settings</translation>
    </message>
    <message>
        <source>需要授权</source>
        <translation>Permission needed</translation>
    </message>
    <message>
        <source>和系统设置冲突</source>
        <translation>Conflicts with a system setting</translation>
    </message>
    <message>
        <source>· 有新版本 %@</source>
        <translation>· New version %@</translation>
    </message>
    <message>
        <source>Esc 跳过</source>
        <translation>Esc to skip</translation>
    </message>
    <message>
        <source>显示器已更改，请重新截图。</source>
        <translation>The displays have changed. Please capture again.</translation>
    </message>
    <message>
        <source>选一个窗口放在这里</source>
        <translation>Choose a window to place here</translation>
    </message>
    <message>
        <source>C 复制</source>
        <translation>C Copy</translation>
    </message>
    <message>
        <source>Esc 取消</source>
        <translation>Esc Cancel</translation>
    </message>
    <message>
        <source>P 锚点</source>
        <translation>P Anchors</translation>
    </message>
    <message>
        <source>R 恢复上次选区</source>
        <translation>R Restore last selection</translation>
    </message>
    <message>
        <source>Tab 仅框窗口</source>
        <translation>Tab Windows only</translation>
    </message>
    <message>
        <source>WASD 微调</source>
        <translation>WASD Nudge</translation>
    </message>
    <message>
        <source>一直显示（?）</source>
        <translation>Always show (?)</translation>
    </message>
    <message>
        <source>不再显示（? 随时呼出）</source>
        <translation>Don't show again (? brings it back)</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>保存（⇧⌘S 另存为）</source>
        <translation>Save (⇧⌘S Save As)</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>切换选区层级</source>
        <translation>Switch selection level</translation>
    </message>
    <message>
        <source>删除预设</source>
        <translation>Delete Preset</translation>
    </message>
    <message>
        <source>单击加点 · 点起点闭合 · Enter 完成 · Esc 取消</source>
        <translation>Click to add a point · Click the start to close · Enter to finish · Esc to cancel</translation>
    </message>
    <message>
        <source>只框窗口：关</source>
        <translation>Windows only: off</translation>
    </message>
    <message>
        <source>只框窗口：开</source>
        <translation>Windows only: on</translation>
    </message>
    <message>
        <source>吸附 15°</source>
        <translation>Snap to 15°</translation>
    </message>
    <message>
        <source>复制图片</source>
        <translation>Copy image</translation>
    </message>
    <message>
        <source>复制色值</source>
        <translation>Copy colour value</translation>
    </message>
    <message>
        <source>尺寸 / 锁比例</source>
        <translation>Size / lock ratio</translation>
    </message>
    <message>
        <source>已处理所有提示</source>
        <translation>All suggestions handled</translation>
    </message>
    <message>
        <source>已锁定比例 %@ · 拖动框选</source>
        <translation>Ratio %@ locked · Drag to select</translation>
    </message>
    <message>
        <source>微调光标 1px</source>
        <translation>Nudge pointer 1 px</translation>
    </message>
    <message>
        <source>恢复最近选区</source>
        <translation>Restore recent selection</translation>
    </message>
    <message>
        <source>拖选或点选区域</source>
        <translation>Drag or click to select an area</translation>
    </message>
    <message>
        <source>拖选文字或点选区域，松开即复制</source>
        <translation>Drag over text or click an area; release to copy</translation>
    </message>
    <message>
        <source>显示工具栏</source>
        <translation>Show toolbar</translation>
    </message>
    <message>
        <source>未发现可能的手机号或邮箱</source>
        <translation>No likely phone numbers or email addresses found</translation>
    </message>
    <message>
        <source>标注工具</source>
        <translation>Annotation tools</translation>
    </message>
    <message>
        <source>正在查找手机号和邮箱…</source>
        <translation>Looking for phone numbers and email addresses…</translation>
    </message>
    <message>
        <source>正方 / 正圆</source>
        <translation>Square / circle</translation>
    </message>
    <message>
        <source>比例</source>
        <translation>Ratio</translation>
    </message>
    <message>
        <source>滚轮</source>
        <translation>Scroll wheel</translation>
    </message>
    <message>
        <source>滚轮切层级</source>
        <translation>Scroll to switch level</translation>
    </message>
    <message>
        <source>点击添加锚点 · Shift 吸附 15° · 点首点或按 Enter 闭合 · Delete 撤回 · Esc 退出</source>
        <translation>Click to add an anchor · Shift snaps to 15° · Click the first point or press Enter to close · Delete to undo · Esc to exit</translation>
    </message>
    <message>
        <source>点橙框遮挡 · %ld 处待确认</source>
        <translation>Click an orange frame to cover it · %ld to confirm</translation>
    </message>
    <message>
        <source>画直线</source>
        <translation>Draw straight lines</translation>
    </message>
    <message>
        <source>翻看截图历史</source>
        <translation>Browse capture history</translation>
    </message>
    <message>
        <source>识别失败 · 可手动遮挡</source>
        <translation>Recognition failed · Cover by hand</translation>
    </message>
    <message>
        <source>识别选区文字</source>
        <translation>Recognise text in selection</translation>
    </message>
    <message>
        <source>调整字号</source>
        <translation>Adjust font size</translation>
    </message>
    <message>
        <source>调整打码强度</source>
        <translation>Adjust redaction strength</translation>
    </message>
    <message>
        <source>调整线宽</source>
        <translation>Adjust line width</translation>
    </message>
    <message>
        <source>调整遮罩深浅</source>
        <translation>Adjust mask darkness</translation>
    </message>
    <message>
        <source>退出当前工具</source>
        <translation>Leave current tool</translation>
    </message>
    <message>
        <source>退出截图</source>
        <translation>Exit capture</translation>
    </message>
    <message>
        <source>重新选区</source>
        <translation>Select again</translation>
    </message>
    <message>
        <source>隐藏工具栏</source>
        <translation>Hide toolbar</translation>
    </message>
    <message>
        <source>预设尺寸 / 比例</source>
        <translation>Preset sizes / ratios</translation>
    </message>
    <message>
        <source>指针移动多远只看鼠标移动多远，跟快慢无关</source>
        <translation>The pointer moves as far as the mouse does, however fast it moves</translation>
    </message>
    <message>
        <source>恢复成系统的跟踪速度</source>
        <translation>Use the system's tracking speed</translation>
    </message>
    <message>
        <source>慢</source>
        <translation>Slow</translation>
    </message>
    <message>
        <source>快</source>
        <translation>Fast</translation>
    </message>
    <message>
        <source>滚轮往下转，内容往上走</source>
        <translation>Turn the wheel down and the content moves up</translation>
    </message>
    <message>
        <source>每转一格滚动固定的行数，没有滚动加速</source>
        <translation>Each notch scrolls a fixed number of lines, without scroll acceleration</translation>
    </message>
    <message>
        <source>跟系统的跟踪速度一样（%@）</source>
        <translation>Same as the system's tracking speed (%@)</translation>
    </message>
    <message>
        <source>%ld 行</source>
        <translation>%ld lines</translation>
    </message>
    <message>
        <source>添加应用…</source>
        <translation>Add Applications…</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Windows</source>
        <translation>Windows</translation>
    </message>
    <message>
        <source>Mac</source>
        <translation>Mac</translation>
    </message>
    <message>
        <source>选择…</source>
        <translation>Choose…</translation>
    </message>
    <message>
        <source>恢复每次询问</source>
        <translation>Ask every time again</translation>
    </message>
    <message>
        <source>每次询问</source>
        <translation>Ask every time</translation>
    </message>
    <message>
        <source>未设置默认目录，按 ⌘S 时弹出保存对话框</source>
        <translation>No default folder: ⌘S opens the save dialog</translation>
    </message>
    <message>
        <source>Ctrl+C 复制，Ctrl+V 粘贴，保留 Windows 操作习惯</source>
        <translation>Ctrl+C copies, Ctrl+V pastes: keep your Windows habits</translation>
    </message>
    <message>
        <source>自动识别，一般不用改。键盘切换 Win/Mac 模式后，Tovrane 会从你按 Alt+Tab、Alt+F4 的方式自动跟上。</source>
        <translation>Detected automatically; usually nothing to change. When a keyboard is switched between Win and Mac mode, Tovrane follows from the way you press Alt+Tab and Alt+F4.</translation>
    </message>
    <message>
        <source>打几个字，用过的键盘就会出现在这里</source>
        <translation>Type a few characters and the keyboards you used appear here</translation>
    </message>
    <message>
        <source>改写的按键</source>
        <translation>Remapped Keys</translation>
    </message>
    <message>
        <source>其他应用的按键</source>
        <translation>Other Applications' Keys</translation>
    </message>
    <message>
        <source>这台电脑的应用本来就用 Ctrl 组合键，Tovrane 不改写它们的按键，只响应自己的快捷键</source>
        <translation>This computer's applications already use Ctrl combinations: Tovrane leaves their keys as they are and answers only its own shortcuts</translation>
    </message>
    <message>
        <source>Ctrl+C/V/X/Z/S/A/F 当作 ⌘ 组合键，Ctrl+Y 重做</source>
        <translation>Ctrl+C/V/X/Z/S/A/F act as ⌘ combinations, Ctrl+Y redoes</translation>
    </message>
    <message>
        <source>Home/End 到行首行尾，Ctrl+←/→ 按词移动，Ctrl+Backspace 删词</source>
        <translation>Home/End go to the start and end of the line, Ctrl+←/→ move by word, Ctrl+Backspace deletes a word</translation>
    </message>
    <message>
        <source>Alt+Tab、Alt+F4、Win+E/D/L/S、Win+Space 切换输入法</source>
        <translation>Alt+Tab, Alt+F4, Win+E/D/L/S, Win+Space switches the input method</translation>
    </message>
    <message>
        <source>Ctrl+X 剪切移动文件，F2 重命名，Enter 打开，Delete 删除</source>
        <translation>Ctrl+X cuts and moves files, F2 renames, Enter opens, Delete deletes</translation>
    </message>
    <message>
        <source>也可以从菜单栏直接截图或取字；设置默认保存目录后，⌘S 将直接保存，⇧⌘S 仍可另存为。</source>
        <translation>You can also capture or take text from the menu bar. With a default save folder, ⌘S saves straight into it and ⇧⌘S still asks where to save.</translation>
    </message>
    <message>
        <source>例外的应用</source>
        <translation>Exceptions</translation>
    </message>
    <message>
        <source>Ctrl 组合键保持原样，用 Ctrl+Shift+C/V 复制粘贴</source>
        <translation>Ctrl combinations stay as they are; copy and paste with Ctrl+Shift+C/V</translation>
    </message>
    <message>
        <source>不改写任何按键，例如 ToDesk、向日葵、微软远程桌面、Parallels</source>
        <translation>No key is remapped, for example in ToDesk, Sunflower, Microsoft Remote Desktop, Parallels</translation>
    </message>
    <message>
        <source>两种截图操作需要不同的快捷键。</source>
        <translation>The two capture actions need different shortcuts.</translation>
    </message>
    <message>
        <source>请使用带修饰键的组合或功能键，并避开系统和聊天截图快捷键。</source>
        <translation>Use a combination with modifier keys or a function key, and avoid the system's and chat programs' screenshot shortcuts.</translation>
    </message>
    <message>
        <source>按下这组键</source>
        <translation>Press these keys</translation>
    </message>
    <message>
        <source>单独设置</source>
        <translation>Own settings</translation>
    </message>
    <message>
        <source>跟上面的设置一样</source>
        <translation>Same as the settings above</translation>
    </message>
    <message>
        <source>指针不加速，滚轮方向和手感跟 Windows 一致</source>
        <translation>No pointer acceleration; wheel direction and feel as on Windows</translation>
    </message>
    <message>
        <source>指针和滚轮</source>
        <translation>Pointer and Wheel</translation>
    </message>
    <message>
        <source>只影响鼠标，触控板和妙控鼠标不受影响。</source>
        <translation>Affects mice only; trackpads and the Magic Mouse are not affected.</translation>
    </message>
    <message>
        <source>光标</source>
        <translation>Cursor</translation>
    </message>
    <message>
        <source>就是“系统设置 → 辅助功能 → 显示 → 指针大小”，在哪边改都一样。</source>
        <translation>This is System Settings → Accessibility → Display → Pointer size; changing it in either place has the same effect.</translation>
    </message>
    <message>
        <source>小</source>
        <translation>Small</translation>
    </message>
    <message>
        <source>大</source>
        <translation>Large</translation>
    </message>
    <message>
        <source>系统不让改这个鼠标的指针速度，它照旧按自己的设置移动</source>
        <translation>The system does not let this mouse's pointer speed be changed; it moves by its own settings as before</translation>
    </message>
    <message>
        <source>光标只在 Tovrane 运行时变大；退出 Tovrane 或改回最小时，恢复桌面原来的光标大小。</source>
        <translation>The cursor is larger only while Tovrane runs; quitting Tovrane or going back to the smallest size restores the desktop's own cursor size.</translation>
    </message>
    <message>
        <source>没有“完全磁盘访问权限”，改不了系统设置，光标只在 Tovrane 运行时变大。授权后重新启动 Tovrane 生效。</source>
        <translation>Without Full Disk Access the system setting cannot be changed, so the cursor is larger only while Tovrane runs. Grant access and restart Tovrane for it to take effect.</translation>
    </message>
    <message>
        <source>去授权</source>
        <translation>Grant Access</translation>
    </message>
    <message>
        <source>接了几个手感不同的鼠标时才需要。</source>
        <translation>Only needed when several mice that feel different are connected.</translation>
    </message>
    <message>
        <source>没有检测到鼠标（需要“输入监控”权限）</source>
        <translation>No mouse detected (needs the Input Monitoring permission)</translation>
    </message>
    <message>
        <source>按键</source>
        <translation>Buttons</translation>
    </message>
    <message>
        <source>用罗技、雷蛇等鼠标软件给侧键设了别的功能时，选“不处理”，侧键会原样交给它们。</source>
        <translation>When mouse software such as Logitech's or Razer's gives the side buttons other functions, choose “Don't handle” and the side buttons are passed on to it unchanged.</translation>
    </message>
    <message>
        <source>后侧键（第 4 键）</source>
        <translation>Back side button (button 4)</translation>
    </message>
    <message>
        <source>前侧键（第 5 键）</source>
        <translation>Forward side button (button 5)</translation>
    </message>
    <message>
        <source>在网页、文档、图片里放大缩小</source>
        <translation>Zoom in and out in web pages, documents and pictures</translation>
    </message>
    <message>
        <source>清除快捷键</source>
        <translation>Clear Shortcut</translation>
    </message>
    <message>
        <source>快捷键</source>
        <translation>Shortcuts</translation>
    </message>
    <message>
        <source>呼出剪贴板历史</source>
        <translation>Open clipboard history</translation>
    </message>
    <message>
        <source>留空时默认使用 ⌥V（Mac 键盘）或 Win+V（Windows 键盘）</source>
        <translation>When empty, ⌥V (Mac keyboard) or Win+V (Windows keyboard) is used</translation>
    </message>
    <message>
        <source>在任意应用里直接去掉当前剪贴板格式并粘贴，无需打开历史面板</source>
        <translation>In any application, strip the clipboard's formatting and paste, without opening the history panel</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>7 天</source>
        <translation>7 days</translation>
    </message>
    <message>
        <source>30 天</source>
        <translation>30 days</translation>
    </message>
    <message>
        <source>90 天</source>
        <translation>90 days</translation>
    </message>
    <message>
        <source>保存复制的图片和动图，在本机识别图中文字以便搜索</source>
        <translation>Save copied pictures and animations, and recognise their text on this computer for searching</translation>
    </message>
    <message>
        <source>每次复制单独记录一条，不再合并到已有条目</source>
        <translation>Record every copy as its own entry instead of merging it into an existing one</translation>
    </message>
    <message>
        <source>已保存</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>粘贴与显示</source>
        <translation>Pasting and Display</translation>
    </message>
    <message>
        <source>普通粘贴去除字体和格式，Shift+Enter 保留原格式</source>
        <translation>A normal paste drops fonts and formatting; Shift+Enter keeps them</translation>
    </message>
    <message>
        <source>点一下条目即粘贴，按住 ⌘ 或 Shift 点击仍是多选</source>
        <translation>One click on an entry pastes it; clicking with ⌘ or Shift held still selects several</translation>
    </message>
    <message>
        <source>从历史粘贴不再把条目顶到最前，并显示已粘贴标记</source>
        <translation>Pasting from the history no longer moves the entry to the top, and marks it as pasted</translation>
    </message>
    <message>
        <source>粘贴后不自动收起面板，适合连续填表；按 Esc 关闭</source>
        <translation>The panel stays open after pasting, for filling in forms; Esc closes it</translation>
    </message>
    <message>
        <source>记住上次关闭面板时是否展开了侧边预览</source>
        <translation>Remember whether the side preview was open when the panel was last closed</translation>
    </message>
    <message>
        <source>跨设备共享</source>
        <translation>Sharing Between Devices</translation>
    </message>
    <message>
        <source>隐私与数据</source>
        <translation>Privacy and Data</translation>
    </message>
    <message>
        <source>导出备份…</source>
        <translation>Export Backup…</translation>
    </message>
    <message>
        <source>还原备份…</source>
        <translation>Restore Backup…</translation>
    </message>
    <message>
        <source>开启后，复制的内容会保存在这台 Mac 上。</source>
        <translation>Once on, what you copy is kept on this Mac.</translation>
    </message>
    <message>
        <source>%@ 已被别的程序占用，按它打不开剪贴板历史：在下面录一个别的快捷键，或从 Tovrane 菜单栏 › 快捷操作选择“打开剪贴板历史”。</source>
        <translation>%@ is held by another program, so it cannot open the clipboard history: record another shortcut below, or choose “Open Clipboard History” from the Tovrane menu bar › Quick Actions.</translation>
    </message>
    <message>
        <source>按 %@ 呼出剪贴板历史。</source>
        <translation>Press %@ to open the clipboard history.</translation>
    </message>
    <message>
        <source>Mac 键盘按 ⌥ Option+V，Windows 键盘按 Win+V。</source>
        <translation>Press ⌥ Option+V on a Mac keyboard, Win+V on a Windows keyboard.</translation>
    </message>
    <message>
        <source>从 Tovrane 菜单栏 › 快捷操作选择“打开剪贴板历史”。</source>
        <translation>From the Tovrane menu bar › Quick Actions, choose “Open Clipboard History”.</translation>
    </message>
    <message>
        <source>两个剪贴板操作需要不同的快捷键。</source>
        <translation>The two clipboard actions need different shortcuts.</translation>
    </message>
    <message>
        <source>请使用带修饰键的组合或功能键。</source>
        <translation>Use a combination with a modifier key, or a function key.</translation>
    </message>
    <message>
        <source>%ld 条，其中固定 %ld 条</source>
        <translation>%ld items, %ld of them pinned</translation>
    </message>
    <message>
        <source>仅在你的设备间端到端加密传输</source>
        <translation>Sent only between your devices, end-to-end encrypted</translation>
    </message>
    <message>
        <source>不经过第三方服务器，不需要账号。密码管理器标记为隐藏的内容永远不会记录或同步。</source>
        <translation>No third-party server, no account. Content that password managers mark as concealed is never recorded or shared.</translation>
    </message>
    <message>
        <source>不联网，不需要账号。密码管理器标记为隐藏的内容与排除应用都不会记录。</source>
        <translation>No network, no account. Content marked concealed by password managers and copies from excluded applications are never recorded.</translation>
    </message>
    <message>
        <source>已导出备份（%ld 条记录）</source>
        <translation>Backup exported (%ld records)</translation>
    </message>
    <message>
        <source>还原剪贴板备份？</source>
        <translation>Restore the clipboard backup?</translation>
    </message>
    <message>
        <source>当前的剪贴板历史和分组将被替换为备份里的内容。如需保留当前历史，请先导出备份。</source>
        <translation>The current clipboard history and groups will be replaced by the backup's contents. To keep the current history, export a backup first.</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>已还原 %ld 条记录</source>
        <translation>Restored %ld records</translation>
    </message>
    <message>
        <source>清空剪贴板历史？</source>
        <translation>Clear the clipboard history?</translation>
    </message>
    <message>
        <source>固定和分组里的条目会保留。清空后不能恢复。</source>
        <translation>Pinned entries and entries in groups are kept. Clearing cannot be undone.</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>已授权</source>
        <translation>Granted</translation>
    </message>
    <message>
        <source>记录剪贴板历史，复制时不再每次弹出询问</source>
        <translation>Record the clipboard history without being asked on every copy</translation>
    </message>
    <message>
        <source>已被拒绝。请在“粘贴”设置里把 Tovrane 改成“始终允许”</source>
        <translation>Denied. In the “Paste” settings, set Tovrane to “Always Allow”</translation>
    </message><message>
        <source>允许 Tovrane 截取屏幕</source>
        <translation>Allow Tovrane to Capture the Screen</translation>
    </message>
    <message>
        <source>在系统设置的屏幕录制权限中允许 Tovrane，然后重试。如果系统要求重新打开应用，请按提示操作。</source>
        <translation>Allow Tovrane under Screen Recording in System Settings, then try again. If the system asks you to reopen the app, follow its instructions.</translation>
    </message>
    <message>
        <source>打开系统设置</source>
        <translation>Open System Settings</translation>
    </message>
    <message>
        <source>无法截取屏幕</source>
        <translation>Cannot Capture the Screen</translation>
    </message><message>
        <source>已有标注：拖边框调整选区，Esc 放弃标注</source>
        <translation>Marks exist: drag the frame to adjust the selection, Esc to discard the marks</translation>
    </message>
    <message>
        <source>已放弃本次标注 · ⌘Z 恢复</source>
        <translation>Marks discarded · ⌘Z to restore</translation>
    </message>
    <message>
        <source>只检测窗口 · Tab 切换</source>
        <translation>Windows only · Tab to switch</translation>
    </message>
    <message>
        <source>检测界面元素 · Tab 切换</source>
        <translation>Interface elements · Tab to switch</translation>
    </message>
    <message>
        <source>无法生成图片，请重新选择区域。</source>
        <translation>Could not make the image. Please select the area again.</translation>
    </message>
    <message>
        <source>选区里没有识别到文字</source>
        <translation>No text was recognized in the selection</translation>
    </message>
    <message>
        <source>已复制色值 %@</source>
        <translation>Copied colour %@</translation>
    </message>
    <message>
        <source>截图 %@</source>
        <translation>Screenshot %@</translation>
    </message>
    <message>
        <source>已保存截图 · %@</source>
        <translation>Screenshot saved · %@</translation>
    </message>
    <message>
        <source>无法保存截图</source>
        <translation>Cannot Save the Screenshot</translation>
    </message>
    <message>
        <source>发生未知错误，文件未能存储。</source>
        <translation>An unknown error occurred and the file could not be saved.</translation>
    </message>
    <message>
        <source>暂无历史截图</source>
        <translation>No earlier screenshots</translation>
    </message>
    <message>
        <source>已是最早的历史截图（%ld/%ld）</source>
        <translation>This is the earliest screenshot (%ld/%ld)</translation>
    </message>
    <message>
        <source>历史截图 %ld/%ld · , / . 翻看</source>
        <translation>Screenshot %ld/%ld · , / . to browse</translation>
    </message>
    <message>
        <source>已回到当前画面</source>
        <translation>Back to the current screen</translation>
    </message>
    <message>
        <source>最近选区 %ld/%ld · R / ⇧R</source>
        <translation>Recent selection %ld/%ld · R / ⇧R</translation>
    </message>
    <message>
        <source>已隐藏工具栏 · 按 H 恢复</source>
        <translation>Toolbar hidden · Press H to show it</translation>
    </message>
    <message>
        <source>已显示工具栏</source>
        <translation>Toolbar shown</translation>
    </message>
    <message>
        <source>Mac 键盘</source>
        <translation>Mac keyboard</translation>
    </message>
    <message>
        <source>Tovrane 自测中，请不要操作键盘和鼠标</source>
        <translation>Tovrane self-test running, please do not use the keyboard or mouse</translation>
    </message>
    <message>
        <source>Tovrane 自测开始。键盘类型：%@</source>
        <translation>Tovrane self-test started. Keyboard type: %@</translation>
    </message>
    <message>
        <source>Win+D（显示桌面）：程序坞接口%@，需要看屏幕确认</source>
        <translation>Win+D (show desktop): Dock interface %@; check the screen to confirm</translation>
    </message>
    <message>
        <source>Win+D（显示桌面）：交给窗口管理器，需要看屏幕确认</source>
        <translation>Win+D (Show Desktop): handed to the window manager; check the screen to confirm</translation>
    </message>
    <message>
        <source>Win+D（显示桌面）：这个桌面做不到（%@）</source>
        <translation>Win+D (Show Desktop): this desktop cannot do it (%@)</translation>
    </message>
    <message>
        <source>Win+L（锁屏）：交给会话的屏幕保护程序或 logind，没有自动测试</source>
        <translation>Win+L (Lock Screen): handed to the session's screen saver or logind; not tested automatically</translation>
    </message>
    <message>
        <source>Win+L（锁屏）：锁屏接口%@，没有自动测试</source>
        <translation>Win+L (lock screen): lock interface %@; not tested automatically</translation>
    </message>
    <message>
        <source>Windows 键盘</source>
        <translation>Windows keyboard</translation>
    </message>
    <message>
        <source>❌ 剪贴板：没能恢复自测前的内容</source>
        <translation>❌ Clipboard: could not restore the contents from before the self-test</translation>
    </message>
    <message>
        <source>❌ 权限：没有辅助功能权限</source>
        <translation>❌ Permissions: no Accessibility permission</translation>
    </message>
    <message>
        <source>❌ 测试窗口：无法把测试窗口切到前台，没有继续，以免按键打到别的程序里</source>
        <translation>❌ Test window: could not bring the test window to the front; stopped so that no keys reach another application</translation>
    </message>
    <message>
        <source>❌ 测试窗口：无法聚焦，未发送测试按键</source>
        <translation>❌ Test window: could not take the focus; no test keys were sent</translation>
    </message>
    <message>
        <source>不可用，会改用 ⌃⌘Q</source>
        <translation>unavailable, ⌃⌘Q is used instead</translation>
    </message>
    <message>
        <source>不可用，会改用系统快捷键</source>
        <translation>unavailable, the system shortcut is used instead</translation>
    </message>
    <message>
        <source>剪贴板面板测试</source>
        <translation>clipboard panel test</translation>
    </message>
    <message>
        <source>可用</source>
        <translation>available</translation>
    </message>
    <message>
        <source>收到键码 %ld，修饰键 %@</source>
        <translation>received key code %ld, modifiers %@</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>测试窗口没收到按键</source>
        <translation>the test window received no key</translation>
    </message>
    <message>
        <source>自测结束：通过 %ld 项，失败 %ld 项</source>
        <translation>Self-test finished: %ld passed, %ld failed</translation>
    </message>
    <message>
        <source>跳过：这个版本还不包含%@</source>
        <translation>Skipped: this build does not include the %@</translation>
    </message>
    <message>
        <source>保存当前筛选</source>
        <translation>Save Current Filter</translation>
    </message>
    <message>
        <source>可以只填写其中一项。</source>
        <translation>You may fill in only one of them.</translation>
    </message>
    <message>
        <source>应用筛选</source>
        <translation>Apply Filter</translation>
    </message>
    <message>
        <source>拖动窗口，双击展开或收起</source>
        <translation>Drag to move the window; double-click to expand or collapse</translation>
    </message>
    <message>
        <source>拖动调整面板大小</source>
        <translation>Drag to resize the panel</translation>
    </message>
    <message>
        <source>筛选名称</source>
        <translation>Filter Name</translation>
    </message>
    <message>
        <source>请填写有效范围，起始值不能大于结束值。</source>
        <translation>Enter a valid range: the start cannot be greater than the end.</translation>
    </message>
    <message>
        <source>请输入未使用的筛选名称</source>
        <translation>Enter a filter name that is not in use</translation>
    </message>
    <message>
        <source>请选择本机文件夹或已挂载的 SMB 共享</source>
        <translation>Choose a folder on this computer or a mounted SMB share</translation>
    </message>
    <message>
        <source>选择文件夹</source>
        <translation>Choose Folder</translation>
    </message>
    <message>
        <source>在此文件夹中搜索</source>
        <translation>Search in This Folder</translation>
    </message>
    <message>
        <source>打开方式</source>
        <translation>Open With</translation>
    </message>
    <message>
        <source>复制路径</source>
        <translation>Copy Path</translation>
    </message>
    <message>
        <source>移到废纸篓</source>
        <translation>Move to Trash</translation>
    </message>
    <message>
        <source>%@（默认）</source>
        <translation>%@ (default)</translation>
    </message>
    <message>
        <source>固定到常用项目夹</source>
        <translation>Pin to Favourite Folders</translation>
    </message>
    <message>
        <source>无法前往这个位置，请检查文件夹是否仍然可用。</source>
        <translation>Cannot go to this location. Check whether the folder is still available.</translation>
    </message><message>
        <source>显示占用最高的一块 GPU</source>
        <translation>Shows the busiest GPU</translation>
    </message>
    <message>
        <source>图形处理器占用</source>
        <translation>Graphics processor usage</translation>
    </message>
    <message>
        <source>应用、联动和压缩内存</source>
        <translation>App, wired and compressed memory</translation>
    </message>
    <message>
        <source>启用性能监控</source>
        <translation>Enable performance monitoring</translation>
    </message>
    <message>
        <source>在菜单栏查看占用和温度</source>
        <translation>See usage and temperature in the menu bar</translation>
    </message>
    <message>
        <source>菜单栏显示</source>
        <translation>Shown in the Menu Bar</translation>
    </message>
    <message>
        <source>菜单收起时仅采集勾选的项目。展开菜单可查看全部读数和风扇转速。低电量模式会放慢刷新，部分机型可能无法读取 GPU 或温度。</source>
        <translation>While the menu is closed only the ticked items are sampled. Open the menu to see all readings and the fan speeds. Low Power Mode slows the refresh; some models cannot read the GPU or the temperature.</translation>
    </message>
    <message>
        <source>菜单收起时仅采集勾选的项目。展开菜单可查看全部读数和风扇转速。电源模式为“节能”（power-saver）时会放慢刷新，部分机型可能无法读取 GPU 或温度。</source>
        <translation>While the menu is closed only the ticked items are sampled. Open the menu to see all readings and the fan speeds. The power-saver power profile slows the refresh; some models cannot read the GPU or the temperature.</translation>
    </message>
    <message>
        <source>菜单收起时仅采集勾选的项目。展开菜单可查看全部读数和风扇转速。部分机型可能无法读取 GPU 或温度。</source>
        <translation>While the menu is closed only the ticked items are sampled. Open the menu to see all readings and the fan speeds. Some models cannot read the GPU or the temperature.</translation>
    </message>
    <message>
        <source>处理器总占用</source>
        <translation>Total processor usage</translation>
    </message>
    <message>
        <source>CPU / GPU 的最高传感器读数</source>
        <translation>Highest CPU / GPU sensor reading</translation>
    </message>
    <message>
        <source>想看哪个程序占用最多，可以打开%@。内存占用不包含可回收的文件缓存。</source>
        <translation>To see which program uses the most, open %@. Memory use does not include reclaimable file cache.</translation>
    </message>
    <message>
        <source>打开%@</source>
        <translation>Open %@</translation>
    </message>
    <message>
        <source>图表样式可将 CPU 和 GPU 放在同一组。</source>
        <translation>The chart styles can put CPU and GPU in one group.</translation>
    </message>
    <message>
        <source>芯片内左侧为 CPU，右侧为 GPU。悬停菜单栏可查看读数。</source>
        <translation>In the chip, CPU is on the left and GPU on the right. Hover over the menu bar to see the readings.</translation>
    </message>
    <message>
        <source>悬停菜单栏可查看读数。</source>
        <translation>Hover over the menu bar to see the readings.</translation>
    </message>
    <message>
        <source>实线为 CPU，虚线为 GPU。</source>
        <translation>The solid line is CPU, the dashed line GPU.</translation>
    </message>
    <message>
        <source>从搜索范围移除“%@”</source>
        <translation>Remove “%@” from the search scope</translation>
    </message>
    <message>
        <source>等待收录</source>
        <translation>Waiting to be indexed</translation>
    </message>
    <message>
        <source>连按两下 Ctrl 搜文件或系统功能。试试“耳机连不上”或“谁在占内存”。</source>
        <translation>Press Ctrl twice to search files or system features. Try “headphones won’t connect” or “what is using memory”.</translation>
    </message>
    <message>
        <source>使用</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>连按两下 Ctrl</source>
        <translation>Press Ctrl twice</translation>
    </message>
    <message>
        <source>现在试试</source>
        <translation>Try It Now</translation>
    </message>
    <message>
        <source>呼出</source>
        <translation>Summon</translation>
    </message>
    <message>
        <source>Enter 打开，Ctrl+Enter %@</source>
        <translation>Enter opens, Ctrl+Enter: %@</translation>
    </message>
    <message>
        <source>“项目 报价”可同时匹配目录和文件名。路径末尾加 / 浏览一层，选中文件夹按 ⌘F 可搜索其中所有层级。</source>
        <translation>“project quote” matches folder and file names together. End a path with / to browse one level; select a folder and press ⌘F to search all its levels.</translation>
    </message>
    <message>
        <source>按文件类型和名称筛选</source>
        <translation>Filter by file type and name</translation>
    </message>
    <message>
        <source>输入“报价 *.pdf !草稿”可筛出 PDF 并排除名称含“草稿”的项目。按 ⌘Y 快速查看选中项。</source>
        <translation>Type “quote *.pdf !draft” to keep PDFs and leave out names containing “draft”. Press ⌘Y to preview the selection.</translation>
    </message>
    <message>
        <source>索引</source>
        <translation>Index</translation>
    </message>
    <message>
        <source>文件内容</source>
        <translation>File Contents</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>修改时间</source>
        <translation>Date Modified</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>按“%@”排序</source>
        <translation>Sort by “%@”</translation>
    </message>
    <message>
        <source>定位</source>
        <translation>Reveal</translation>
    </message>
    <message>
        <source>确定删除</source>
        <translation>Confirm Delete</translation>
    </message>
    <message>
        <source>复制文件，可以粘贴到%@或聊天窗口</source>
        <translation>Copy the file; paste it into %@ or a chat window</translation>
    </message>
    <message>
        <source>移到废纸篓，要点两下</source>
        <translation>Move to Trash; needs two clicks</translation>
    </message>
    <message>
        <source>上一个结果</source>
        <translation>Previous Result</translation>
    </message>
    <message>
        <source>下一个结果</source>
        <translation>Next Result</translation>
    </message>
    <message>
        <source>返回搜索结果</source>
        <translation>Back to Search Results</translation>
    </message>
    <message>
        <source>同音</source>
        <translation>Homophone</translation>
    </message><message>
        <source>关闭贴图</source>
        <translation>Close Pin</translation>
    </message>
    <message>
        <source>拖动贴图；滚轮缩放，Ctrl 加滚轮调透明度。右键查看更多操作。</source>
        <translation>Drag to move the pin; scroll to zoom, Ctrl and scroll to change its opacity. Right-click for more actions.</translation>
    </message>
    <message>
        <source>识别文字</source>
        <translation>Recognize Text</translation>
    </message>
    <message>
        <source>保存 PNG…</source>
        <translation>Save PNG…</translation>
    </message>
    <message>
        <source>顺时针旋转 90°</source>
        <translation>Rotate 90° Clockwise</translation>
    </message>
    <message>
        <source>水平翻转</source>
        <translation>Flip Horizontally</translation>
    </message>
    <message>
        <source>垂直翻转</source>
        <translation>Flip Vertically</translation>
    </message>
    <message>
        <source>鼠标穿透（T）</source>
        <translation>Click Through (T)</translation>
    </message>
    <message>
        <source>恢复原始大小</source>
        <translation>Actual Size</translation>
    </message>
    <message>
        <source>恢复不透明</source>
        <translation>Make Opaque</translation>
    </message>
    <message>
        <source>屏幕贴图</source>
        <translation>Screen Pin</translation>
    </message>
    <message>
        <source>剪贴板里没有可贴出的图片</source>
        <translation>The clipboard holds no picture to pin</translation>
    </message>
    <message>
        <source>请先复制图片，或在截图选区里点“贴到屏幕”。</source>
        <translation>Copy a picture first, or choose “Pin to Screen” on a capture selection.</translation>
    </message>
    <message>
        <source>透明度 %ld%%</source>
        <translation>Opacity %ld%%</translation>
    </message>
    <message>
        <source>鼠标穿透 · 菜单栏恢复</source>
        <translation>Click-through · restore from the menu bar</translation>
    </message>
    <message>
        <source>已旋转 90°</source>
        <translation>Rotated 90°</translation>
    </message>
    <message>
        <source>已水平翻转</source>
        <translation>Flipped horizontally</translation>
    </message>
    <message>
        <source>已垂直翻转</source>
        <translation>Flipped vertically</translation>
    </message>
    <message>
        <source>已复制图片</source>
        <translation>Picture copied</translation>
    </message>
    <message>
        <source>编辑贴图标注</source>
        <translation>Edit Pin Annotations</translation>
    </message>
    <message>
        <source>已更新贴图标注</source>
        <translation>Annotations applied</translation>
    </message>
    <message>
        <source>无法保存贴图</source>
        <translation>Could not save the pin</translation>
    </message>
    <message>
        <source>选区里的窗口已改变。</source>
        <translation>The window in the selection has changed.</translation>
    </message><message>
        <source>选“全部”或“内容”时，输入至少两个汉字或三个字母即可搜文件内容。按 Tab 切换搜索范围。</source>
        <translation>With “All” or “Contents” chosen, two Chinese characters or three letters search the file contents. Press Tab to switch the scope.</translation>
    </message>
    <message>
        <source>文本、代码、配置、字幕，以及 Word、Excel、PowerPoint、PDF 里的文字</source>
        <translation>Text, code, configuration, subtitles, and the text in Word, Excel, PowerPoint and PDF</translation>
    </message>
    <message>
        <source>截图、照片和扫描版 PDF 里的字也能搜到，在后台慢慢认，第一次要一会儿</source>
        <translation>Text in screenshots, photos and scanned PDFs becomes searchable; recognised slowly in the background, the first time takes a while</translation>
    </message>
    <message>
        <source>已读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>内容索引只保存在这台电脑上</source>
        <translation>The content index stays on this computer</translation>
    </message>
    <message>
        <source>每个文件最多收录前 512 KB 文字，PDF 只读前 100 页；太大的文件、缓存文件夹和 iCloud 里还没下载的文件不读。关掉后索引会删除。</source>
        <translation>At most the first 512 KB of text per file, and only the first 100 pages of a PDF; very large files, cache folders and iCloud files not yet downloaded are not read. Switching this off deletes the index.</translation>
    </message>
    <message>
        <source>共享请先在%@连接。添加后可按文件名搜索，断开时会标记为离线。</source>
        <translation>Connect shares in %@ first. Once added they are searchable by name, and marked offline while disconnected.</translation>
    </message>
    <message>
        <source>个人文件夹和应用程序</source>
        <translation>Home folder and applications</translation>
    </message>
    <message>
        <source>点号开头的文件和文件夹只搜名称。外接硬盘索引会缓存到本地以免重启重扫，跳过个人资源库和应用包内部。</source>
        <translation>Files and folders whose names start with a dot are searched by name only. External drive indexes are cached locally so a restart does not rescan; the personal Library and the insides of application bundles are skipped.</translation>
    </message>
    <message>
        <source>在后台慢慢扫描，不影响搜索。不收录 Windows 的系统文件夹。</source>
        <translation>Scanned slowly in the background without disturbing search. Windows system folders are not indexed.</translation>
    </message>
    <message>
        <source>正在建立索引…</source>
        <translation>Building the index…</translation>
    </message>
    <message>
        <source>第一次呼出时开始建立</source>
        <translation>Built when first summoned</translation>
    </message>
    <message>
        <source>%ld 个文件和文件夹</source>
        <translation>%ld files and folders</translation>
    </message>
    <message>
        <source>%@，正在扫描外接硬盘…</source>
        <translation>%@, scanning external drives…</translation>
    </message>
    <message>
        <source>第一次呼出时开始读取</source>
        <translation>Read when first summoned</translation>
    </message>
    <message>
        <source>%ld 个文件，占用 %@</source>
        <translation>%ld files, using %@</translation>
    </message>
    <message>
        <source>%ld 个文件，还有 %ld 个在读…</source>
        <translation>%ld files, %ld more being read…</translation>
    </message>
    <message>
        <source>搜不到“%@”里的文件</source>
        <translation>Files in “%@” cannot be found</translation>
    </message>
    <message>
        <source>系统询问时选了“不允许”。到“隐私与安全性 → 文件与文件夹”里给 Tovrane 打开，再重新建立索引。</source>
        <translation>“Don’t Allow” was chosen when the system asked. Allow Tovrane under “Privacy &amp; Security → Files and Folders”, then rebuild the index.</translation>
    </message>
    <message>
        <source>分到左半边、右半边</source>
        <translation>Left half, right half</translation>
    </message>
    <message>
        <source>再按一次移到隔壁屏幕，按反方向恢复原来的大小</source>
        <translation>Press again to move to the next screen; the opposite direction restores the former size</translation>
    </message>
    <message>
        <source>最大化</source>
        <translation>Maximise</translation>
    </message>
    <message>
        <source>分在半边时，变成上面的四分之一</source>
        <translation>In a half, becomes the upper quarter</translation>
    </message>
    <message>
        <source>恢复、最小化</source>
        <translation>Restore, minimise</translation>
    </message>
    <message>
        <source>分在半边时，变成下面的四分之一</source>
        <translation>In a half, becomes the lower quarter</translation>
    </message>
    <message>
        <source>移到另一块屏幕</source>
        <translation>Move to the other screen</translation>
    </message>
    <message>
        <source>分好的照样分好，没分的放在差不多的位置</source>
        <translation>Snapped windows stay snapped; others go to about the same place</translation>
    </message>
    <message>
        <source>拉到和屏幕一样高</source>
        <translation>Stretch to the screen's height</translation>
    </message>
    <message>
        <source>宽度和左右位置不变</source>
        <translation>Width and horizontal position stay</translation>
    </message>
    <message>
        <source>系统自带的拖动分屏</source>
        <translation>The system's own drag tiling</translation>
    </message>
    <message>
        <source>关掉系统的</source>
        <translation>Turn the System's Off</translation>
    </message>
    <message>
        <source>没有冲突</source>
        <translation>No conflict</translation>
    </message>
    <message>
        <source>%1$@ 会把拖到屏幕边缘的窗口吸到边上，和拖到边缘分屏抢着摆窗口（它的设置：%2$@）。关掉系统的就好，拖到边缘照样分屏，Win+方向键不受影响。</source>
        <translation>%1$@ pulls a window dragged to a screen edge against the border, competing with snapping to the edges (its setting: %2$@). Just turn the system's off: dragging to the edges still snaps, and Win+arrow keys are not affected.</translation>
    </message>
    <message>
        <source>菜单栏</source>
        <translation>menu bar</translation>
    </message>
    <message>
        <source>托盘</source>
        <translation>tray</translation>
    </message>
    <message>
        <source>聚焦搜索</source>
        <translation>Spotlight</translation>
    </message>
    <message>
        <source>桌面的搜索</source>
        <translation>the desktop&apos;s search</translation>
    </message>
    <message>
        <source>改的是桌面的光标大小，之后打开的程序用新的大小。</source>
        <translation>This is the desktop&apos;s cursor size; programs opened from now on use the new size.</translation>
    </message>
    <message>
        <source>不改写任何按键，例如 ToDesk、向日葵、Remmina、VirtualBox</source>
        <translation>No key is remapped, for example in ToDesk, Sunflower, Remmina, VirtualBox</translation>
    </message>
    <message>
        <source>每个文件最多收录前 512 KB 文字，PDF 只读前 100 页；太大的文件和缓存文件夹不读。关掉后索引会删除。</source>
        <translation>Up to the first 512 KB of text per file and the first 100 pages of a PDF; very large files and cache folders are not read. Turning this off deletes the index.</translation>
    </message>
    <message>
        <source>托一下，Linux 就顺手了</source>
        <translation>A little lift, and Linux just works</translation>
    </message>
    <message>
        <source>这个桌面没有自己的设置程序，这里只列出装好的单独设置工具（如 ARandR、pavucontrol）</source>
        <translation>This desktop has no settings program of its own: only the standalone settings tools installed (such as ARandR or pavucontrol) are listed here</translation>
    </message>
    <message>
        <source>在边缘停久了，%@ 会把窗口带到旁边的桌面：到了边缘就松开；在设置的“分屏”页可以关掉它的这个动作</source>
        <translation>Rest at the edge too long and %@ takes the window to the next desktop: release as soon as you reach the edge, or turn this off on the Split Screen page of the settings</translation>
    </message>
    <message>
        <source>%1$@ 拖着窗口在屏幕边缘停一会儿就会切换桌面，这一次拖到边缘分屏就落空了（它的设置：%2$@）。关掉系统的就好，拖到边缘照样分屏，Win+方向键不受影响。</source>
        <translation>%1$@ switches desktops when a dragged window rests at a screen edge for a moment, and that drag to the edge then does not snap (its setting: %2$@). Just turn the system's off: dragging to the edges still snaps, and Win+arrow keys are not affected.</translation>
    </message>
    <message>
        <source>和 Tovrane 的“拖到屏幕边缘分屏”会打架：现在拖动时用的是系统的，不会弹出贴靠助手。关掉系统的就好，Win+方向键不受影响。</source>
        <translation>Clashes with Tovrane's “Drag to screen edges to snap”: dragging now uses the system's, and snap assist does not appear. Just turn the system's off; Win+arrow keys are not affected.</translation>
    </message>
    <message>
        <source>系统的开着，Tovrane 的“拖到屏幕边缘分屏”没开，拖动时用系统的</source>
        <translation>The system's is on and Tovrane's “Drag to screen edges to snap” is off: dragging uses the system's</translation>
    </message>
    <message>
        <source>系统的已经关掉，拖到屏幕边缘时用 Tovrane 的</source>
        <translation>The system's is off: dragging to screen edges uses Tovrane's</translation>
    </message>
    <message>
        <source>Win+方向键分屏，拖到屏幕边缘分屏，分好一半后帮你挑另一半</source>
        <translation>Snap with Win+arrow keys or by dragging to screen edges, then pick the other half</translation>
    </message>
    <message>
        <source>拖动和贴靠</source>
        <translation>Dragging and Snap Assist</translation>
    </message>
    <message>
        <source>拖到左右边分到半边，拖到上边最大化，拖到四个角分到四分之一；拖动分着屏的窗口，会恢复原来的大小</source>
        <translation>Drag to the left or right edge for a half, to the top to maximise, to a corner for a quarter; dragging a snapped window restores its former size</translation>
    </message>
    <message>
        <source>多屏之间可直接拖动；在两屏交界附近停一下，出现预览后松开即可分屏</source>
        <translation>Drag between screens directly; pause near the border of two screens and release once the preview shows</translation>
    </message>
    <message>
        <source>系统自带的拖动分屏也开着</source>
        <translation>The system's own drag tiling is on too</translation>
    </message>
    <message>
        <source>去“通用”里处理</source>
        <translation>Deal with it in “General”</translation>
    </message>
    <message>
        <source>分好一半后，在另一半列出其他窗口，点一个就放进去；也可以用方向键和 Enter 选，Esc 跳过</source>
        <translation>After snapping one half, the other windows are listed in the other half; click one to put it there, or choose with the arrow keys and Enter, Esc skips</translation>
    </message>
    <message>
        <source>缩放</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>现在：看起来像 %@（不清晰）</source>
        <translation>Now: looks like %@ (blurry)</translation>
    </message>
    <message>
        <source>%ld%%（看起来像 %@）</source>
        <translation>%ld%% (looks like %@)</translation>
    </message>
    <message>
        <source>越大，文字和图标越大</source>
        <translation>Larger makes text and icons bigger</translation>
    </message>
    <message>
        <source>越高，画面和鼠标越流畅</source>
        <translation>Higher makes the picture and the pointer smoother</translation>
    </message>
    <message>
        <source>%@，%@</source>
        <translation>%@, %@</translation>
    </message>
    <message>
        <source>屏幕分辨率</source>
        <translation>Screen resolution</translation>
    </message>
    <message>
        <source>这块屏幕不是高分屏，macOS 只给它 100% 和 200% 两个清晰的档位，其他档位文字会发虚，所以没有列出。</source>
        <translation>This screen is not high-resolution: only 100% and 200% are sharp on it, other steps make text blurry, so they are not listed.</translation>
    </message>
    <message>
        <source>每块屏幕单独设置缩放和刷新率，缩放像 Windows 那样按百分比选</source>
        <translation>Set scale and refresh rate for each screen; scale is chosen as a percentage, as on Windows</translation>
    </message>
    <message>
        <source>没有找到显示器</source>
        <translation>No display found</translation>
    </message>
    <message>
        <source>和系统设置里改分辨率、刷新率一样</source>
        <translation>The same as changing resolution and refresh rate in System Settings</translation>
    </message>
    <message>
        <source>只列出文字清晰的档位。改动会一直保留，退出 Tovrane 也不会恢复。</source>
        <translation>Only steps with sharp text are listed. Changes stay, also after Tovrane quits.</translation>
    </message>
    <message>
        <source>%@（主显示器）</source>
        <translation>%@ (Main Display)</translation>
    </message><message>
        <source>文件已过期或已被移除</source>
        <translation>The file has expired or was removed</translation>
    </message>
    <message>
        <source>文件大小已发生变化</source>
        <translation>The file's size has changed</translation>
    </message>
    <message>
        <source>对方暂时无法提供该文件</source>
        <translation>The other device cannot provide the file right now</translation>
    </message>
    <message>
        <source>已取消接收文件</source>
        <translation>Receiving the file was cancelled</translation>
    </message>
    <message>
        <source>文件路径不安全，已拒绝接收</source>
        <translation>The file path is unsafe; the file was refused</translation>
    </message>
    <message>
        <source>文件校验失败，请重试</source>
        <translation>The file failed verification; try again</translation>
    </message>
    <message>
        <source>已连接到“%@”</source>
        <translation>Connected to “%@”</translation>
    </message><message>
        <source>⇧ 格式</source>
        <translation>⇧ Format</translation>
    </message>
    <message>
        <source>屏幕取色</source>
        <translation>Screen Color Picker</translation>
    </message>
    <message>
        <source>锁定宽高比</source>
        <translation>Lock Aspect Ratio</translation>
    </message>
    <message>
        <source>保存为预设尺寸</source>
        <translation>Save as Preset Size</translation>
    </message>
    <message>
        <source>关闭（Esc）</source>
        <translation>Close (Esc)</translation>
    </message>
    <message>
        <source>8 秒内没等到“系统设置”和浮窗都出现（当前第 %ld 步：%@）</source>
        <translation>System Settings and the panel did not both appear within 8 s (now at step %ld: %@)</translation>
    </message>
    <message>
        <source>macOS 27 上不单独走“输入监控”</source>
        <translation>No separate “Input Monitoring” step on macOS 27</translation>
    </message>
    <message>
        <source>“%@”列表里没有 Tovrane，但 Tovrane 已经是“始终允许”，读剪贴板不受影响</source>
        <translation>Tovrane is not in the “%@” list, but it is already “Always Allow”, so reading the clipboard is not affected</translation>
    </message>
    <message>
        <source>“%@”列表里还没有 Tovrane，要把浮窗里的图标拖进去</source>
        <translation>Tovrane is not in the “%@” list yet; drag the icon from the panel into it</translation>
    </message>
    <message>
        <source>“粘贴”列表：系统没问过 Tovrane，列表里没有它是正常的（%@）</source>
        <translation>“Paste” list: the system never asked about Tovrane, so it is normal that the list lacks it (%@)</translation>
    </message>
    <message>
        <source>“系统设置”原来就开着，不测“关掉后引导收起”</source>
        <translation>System Settings was already open; “the guide closes after it quits” is not tested</translation>
    </message>
    <message>
        <source>❌ 权限：没有辅助功能权限，读不了“系统设置”的界面</source>
        <translation>❌ Permission: no Accessibility permission, so System Settings cannot be read</translation>
    </message>
    <message>
        <source>上方</source>
        <translation>above</translation>
    </message>
    <message>
        <source>下方</source>
        <translation>below</translation>
    </message>
    <message>
        <source>不在</source>
        <translation>not in</translation>
    </message>
    <message>
        <source>全部完成后收起浮窗、回到 Tovrane 设置窗口</source>
        <translation>After the last step the panel closes and Tovrane’s settings window is back</translation>
    </message>
    <message>
        <source>关掉“系统设置”后引导跟着收起</source>
        <translation>The guide closes when System Settings quits</translation>
    </message>
    <message>
        <source>剪贴板 accessBehavior = %ld（0 默认 1 询问 2 始终允许 3 始终拒绝），状态 %@</source>
        <translation>Pasteboard accessBehavior = %ld (0 default, 1 ask, 2 always allow, 3 always deny), status %@</translation>
    </message>
    <message>
        <source>右边</source>
        <translation>to the right of</translation>
    </message>
    <message>
        <source>在</source>
        <translation>in</translation>
    </message>
    <message>
        <source>实际有</source>
        <translation>it is there</translation>
    </message>
    <message>
        <source>实际没有</source>
        <translation>it is not there</translation>
    </message>
    <message>
        <source>左边</source>
        <translation>to the left of</translation>
    </message>
    <message>
        <source>已开启</source>
        <translation>granted</translation>
    </message>
    <message>
        <source>已收起</source>
        <translation>closed</translation>
    </message>
    <message>
        <source>授权引导自测开始</source>
        <translation>Guided permission test started</translation>
    </message>
    <message>
        <source>授权引导自测结束：通过 %ld 项，失败 %ld 项。浮窗截图在 %@</source>
        <translation>Guided permission test finished: %ld passed, %ld failed. Panel pictures are in %@</translation>
    </message>
    <message>
        <source>显示的是 %ld/%ld</source>
        <translation>it shows %ld/%ld</translation>
    </message>
    <message>
        <source>步骤里还有“输入监控”</source>
        <translation>the steps still include “Input Monitoring”</translation>
    </message>
    <message>
        <source>步骤：</source>
        <translation>Steps: </translation>
    </message>
    <message>
        <source>没在窗口里找到“Tovrane”。窗口里的文字：%@</source>
        <translation>“Tovrane” was not found in the window. Texts in the window: %@</translation>
    </message>
    <message>
        <source>没有打勾</source>
        <translation>not ticked</translation>
    </message>
    <message>
        <source>浮窗</source>
        <translation>Panel</translation>
    </message>
    <message>
        <source>浮窗%@，Tovrane%@前台</source>
        <translation>panel %@, Tovrane %@ front</translation>
    </message>
    <message>
        <source>浮窗还在</source>
        <translation>the panel is still there</translation>
    </message>
    <message>
        <source>点 × 关掉引导</source>
        <translation>Clicking × closes the guide</translation>
    </message>
    <message>
        <source>窗口标题是“%@”。窗口里的文字：%@</source>
        <translation>The window title is “%@”. Texts in the window: %@</translation>
    </message>
    <message>
        <source>系统设置 %@，浮窗 %@</source>
        <translation>System Settings %@, panel %@</translation>
    </message>
    <message>
        <source>系统设置 %@，浮窗 %@，屏幕可用区 %@</source>
        <translation>System Settings %@, panel %@, visible screen areas %@</translation>
    </message>
    <message>
        <source>还在</source>
        <translation>still there</translation>
    </message>
    <message>
        <source>里面</source>
        <translation>inside</translation>
    </message>
    <message>
        <source>（读不到）</source>
        <translation>(unreadable)</translation>
    </message>
    <message>
        <source>：“系统设置”打开到了对应那一页（%@）</source>
        <translation>: System Settings opened the matching pane (%@)</translation>
    </message>
    <message>
        <source>：授权后浮窗打勾</source>
        <translation>: the panel ticks once granted</translation>
    </message>
    <message>
        <source>：步骤显示 %ld/%ld</source>
        <translation>: step shows %ld/%ld</translation>
    </message>
    <message>
        <source>：浮窗贴在“系统设置”窗口%@、不挡住它、没出屏幕</source>
        <translation>: the panel sits %@ the System Settings window, without covering it, on screen</translation>
    </message>
    <message>
        <source>：那一页的列表里有 Tovrane</source>
        <translation>: Tovrane is in that pane’s list</translation>
    </message>
    <message>
        <source>✅ Win+S 打开聚焦搜索</source>
        <translation>✅ Win+S opens Spotlight</translation>
    </message>
    <message>
        <source>Win+S：没检测到聚焦搜索窗口，需要人工确认</source>
        <translation>Win+S: no Spotlight window was seen; check the screen by hand</translation>
    </message><message>
        <source>选择标注或调整选区</source>
        <translation>Select Marks or Adjust the Selection</translation>
    </message>
    <message>
        <source>选择标注</source>
        <translation>Select Marks</translation>
    </message>
    <message>
        <source>锚点选区</source>
        <translation>Anchor Selection</translation>
    </message>
    <message>
        <source>撤销标注</source>
        <translation>Undo Mark</translation>
    </message>
    <message>
        <source>重做标注</source>
        <translation>Redo Mark</translation>
    </message>
    <message>
        <source>撤回节点</source>
        <translation>Remove Last Node</translation>
    </message>
    <message>
        <source>撤回锚点</source>
        <translation>Remove Last Anchor</translation>
    </message>
    <message>
        <source>贴到屏幕（F3）</source>
        <translation>Pin to Screen (F3)</translation>
    </message>
    <message>
        <source>取消（Esc）</source>
        <translation>Cancel (Esc)</translation>
    </message>
    <message>
        <source>复制图片（Enter）</source>
        <translation>Copy Image (Enter)</translation>
    </message>
    <message>
        <source>标注样式</source>
        <translation>Mark Style</translation>
    </message>
    <message>
        <source>箭头位置</source>
        <translation>Arrow Ends</translation>
    </message>
    <message>
        <source>箭头样式</source>
        <translation>Arrow Head</translation>
    </message>
    <message>
        <source>辅助打码</source>
        <translation>Assisted Redaction</translation>
    </message>
    <message>
        <source>退出辅助打码</source>
        <translation>Exit Assisted Redaction</translation>
    </message>
    <message>
        <source>长截图（⌘L）</source>
        <translation>Scrolling Capture (⌘L)</translation>
    </message>
    <message>
        <source>长截图需要矩形选区</source>
        <translation>Scrolling capture needs a rectangular selection</translation>
    </message>
    <message>
        <source>先撤销标注，再开始长截图</source>
        <translation>Undo the marks before starting a scrolling capture</translation>
    </message>
    <message>
        <source>请调整选区大小后再开始长截图</source>
        <translation>Resize the selection to start a scrolling capture</translation>
    </message>
    <message>
        <source>遮罩深浅</source>
        <translation>Veil Shade</translation>
    </message>
    <message>
        <source>打码样式</source>
        <translation>Redaction Style</translation>
    </message>
    <message>
        <source>打码强度</source>
        <translation>Redaction Strength</translation>
    </message>
    <message>
        <source>线型</source>
        <translation>Line Mode</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>线宽</source>
        <translation>Line Width</translation>
    </message>
    <message>
        <source>字号</source>
        <translation>Font Size</translation>
    </message>
    <message>
        <source>文字对齐</source>
        <translation>Text Alignment</translation>
    </message>
    <message>
        <source>粗体</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>文字底框</source>
        <translation>Text Background</translation>
    </message><message>
        <source>向左滚动</source>
        <translation>Scroll Left</translation>
    </message>
    <message>
        <source>向右滚动</source>
        <translation>Scroll Right</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>清除筛选</source>
        <translation>Clear Filters</translation>
    </message>
    <message>
        <source>筛选放到左侧</source>
        <translation>Put Filters on the Left</translation>
    </message>
    <message>
        <source>筛选放到顶部</source>
        <translation>Put Filters at the Top</translation>
    </message>
    <message>
        <source>保存当前筛选…</source>
        <translation>Save Current Filters…</translation>
    </message>
    <message>
        <source>目录</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>当前文件夹</source>
        <translation>Current Folder</translation>
    </message>
    <message>
        <source>所有目录</source>
        <translation>All Folders</translation>
    </message>
    <message>
        <source>只搜这一次…</source>
        <translation>Search Only This Once…</translation>
    </message>
    <message>
        <source>加入搜索范围</source>
        <translation>Add to Search Scope</translation>
    </message>
    <message>
        <source>常用筛选</source>
        <translation>Saved Filters</translation>
    </message>
    <message>
        <source>移除已保存筛选</source>
        <translation>Remove Saved Filter</translation>
    </message><message>
        <source>版本 %@</source>
        <translation>Version %@</translation>
    </message>
    <message>
        <source>正在下载新版本…</source>
        <translation>Downloading the new version…</translation>
    </message>
    <message>
        <source>正在安装新版本…</source>
        <translation>Installing the new version…</translation>
    </message>
    <message>
        <source>有新版本 %@</source>
        <translation>New version %@ available</translation>
    </message>
    <message>
        <source>已是最新版本 · %@检查</source>
        <translation>Up to date · checked %@</translation>
    </message>
    <message>
        <source>更新到 %@</source>
        <translation>Update to %@</translation>
    </message>
    <message>
        <source>权限</source>
        <translation>Permissions</translation>
    </message>
    <message>
        <source>改写按键、粘贴、找到文字光标的位置</source>
        <translation>Remap keys, paste, and find the text cursor</translation>
    </message>
    <message>
        <source>识别是哪个鼠标、哪把键盘在输入，随“%@”一起开启</source>
        <translation>Tell which mouse or keyboard is typing; turned on together with “%@”</translation>
    </message>
    <message>
        <source>识别是哪个鼠标、哪把键盘在输入</source>
        <translation>Tell which mouse or keyboard is typing</translation>
    </message>
    <message>
        <source>可选。把光标大小直接改进系统设置，授权后重新启动 Tovrane 生效</source>
        <translation>Optional. Writes the pointer size straight into System Settings; takes effect after Tovrane restarts</translation>
    </message>
    <message>
        <source>已经授权但还没生效，请重新启动 Tovrane。</source>
        <translation>Permission granted but not in effect yet. Please restart Tovrane.</translation>
    </message>
    <message>
        <source>在“系统设置 → 隐私与安全性”里打开 Tovrane 的开关，一般马上生效。</source>
        <translation>Turn on Tovrane in “System Settings → Privacy &amp; Security”; it usually takes effect at once.</translation>
    </message>
    <message>
        <source>切换语言后 Tovrane 会自动重启。</source>
        <translation>Tovrane restarts by itself after the language changes.</translation>
    </message>
    <message>
        <source>每天最多一次，只发送随机化的电脑标识（不可还原）、版本号、系统版本和芯片架构，用于统计用户数；不含文件、剪贴板或任何个人信息。</source>
        <translation>At most once a day, sends only a randomised computer ID (irreversible), the version, the system version and the chip architecture, to count users; no files, clipboard or any personal information.</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Updates</translation>
    </message>
    <message>
        <source>检查更新连接Corvel发布服务；下载安装包时经由加速镜像或 GitHub，安装前都会核对 SHA-256 和签名。不上传剪贴板、文件或其他个人内容。</source>
        <translation>Update checks contact the Corvel release service; packages download through a mirror or GitHub, and their SHA-256 and signature are checked before installing. No clipboard, files or other personal content are uploaded.</translation>
    </message>
    <message>
        <source>Windows 是微软公司的商标，Mac 是苹果公司的商标。本程序与微软、苹果没有任何关联。</source>
        <translation>Windows is a trademark of Microsoft Corporation; Mac is a trademark of Apple Inc. This program is not affiliated with Microsoft or Apple.</translation>
    </message>
    <message>
        <source>已经授权，Tovrane 正在工作</source>
        <translation>Permissions granted, Tovrane is working</translation>
    </message>
    <message>
        <source>还需要授权，Tovrane 才能工作</source>
        <translation>Tovrane needs permissions to work</translation>
    </message>
    <message>
        <source>重启生效</source>
        <translation>Restart to Apply</translation>
    </message>
    <message>
        <source>分屏没打开，跳过</source>
        <translation>Window snapping is off, skipping</translation>
    </message>
    <message>
        <source>没能把 %@ 窗口切到前台</source>
        <translation>could not bring the %@ window to the front</translation>
    </message>
    <message>
        <source>读不到 %@ 窗口的位置</source>
        <translation>cannot read the %@ window's position</translation>
    </message>
    <message>
        <source>Win+← 分到左半边</source>
        <translation>Win+← snaps to the left half</translation>
    </message>
    <message>
        <source>Win+↑ 左半边变成左上四分之一</source>
        <translation>Win+↑ turns the left half into the top-left quarter</translation>
    </message>
    <message>
        <source>Win+↓ 回到左半边</source>
        <translation>Win+↓ back to the left half</translation>
    </message>
    <message>
        <source>Win+→ 恢复原来的大小和位置</source>
        <translation>Win+→ restores the former size and position</translation>
    </message>
    <message>
        <source>Win+↑ 最大化</source>
        <translation>Win+↑ maximises</translation>
    </message>
    <message>
        <source>Win+↓ 从最大化恢复</source>
        <translation>Win+↓ restores from maximised</translation>
    </message>
    <message>
        <source>Win+Shift+→ 移到另一块屏幕</source>
        <translation>Win+Shift+→ moves to the other screen</translation>
    </message>
    <message>
        <source>Win+Shift+← 移回来</source>
        <translation>Win+Shift+← moves back</translation>
    </message>
    <message>
        <source>Win+Shift+↑ 拉到和屏幕一样高</source>
        <translation>Win+Shift+↑ stretches to the screen's height</translation>
    </message>
    <message>
        <source>在第 %ld 块屏幕</source>
        <translation>on screen %ld</translation>
    </message>
    <message>
        <source>贴靠助手：屏幕上没有别的窗口，没有弹出</source>
        <translation>Snap assist: no other window on the screen, it did not pop up</translation>
    </message>
    <message>
        <source>分屏后在另一半弹出贴靠助手</source>
        <translation>After the snap, snap assist popped up in the other half</translation>
    </message>
    <message>
        <source>Esc 关掉贴靠助手</source>
        <translation>Esc closes snap assist</translation>
    </message>
    <message>
        <source>系统自带的拖动分屏开着，平时拖窗口用的是系统的（设置里可以一键关掉）；上面的拖动测试临时用了 Tovrane 的</source>
        <translation>The system's own drag tiling is on, so ordinary window drags use the system's (Settings can switch it off in one click); the drag test above used Tovrane's for the time being</translation>
    </message>
    <message>
        <source>拖动分屏没打开，跳过拖动测试</source>
        <translation>Drag snapping is off, skipping the drag test</translation>
    </message>
    <message>
        <source>没有左右相邻的两块屏幕，跳过拖动测试</source>
        <translation>No two side-by-side screens, skipping the drag test</translation>
    </message>
    <message>
        <source>拖动分屏</source>
        <translation>Drag snapping</translation>
    </message>
    <message>
        <source>模拟的拖动没有拖动窗口：</source>
        <translation>the simulated drag did not drag the window: </translation>
    </message>
    <message>
        <source>光标在 %ld,%ld</source>
        <translation>pointer at %ld,%ld</translation>
    </message>
    <message>
        <source>预览 %@</source>
        <translation>preview %@</translation>
    </message>
    <message>
        <source>窗口 %@，预览 %@</source>
        <translation>window %@, preview %@</translation>
    </message>
    <message>
        <source>在交界候选区停留，光标保持原位置</source>
        <translation>Dwelling in the border's candidate band keeps the pointer in place</translation>
    </message>
    <message>
        <source>停住时预览左边屏幕的右半边</source>
        <translation>Dwelling previews the left screen's right half</translation>
    </message>
    <message>
        <source>松开分到左边屏幕的右半边</source>
        <translation>Releasing snaps to the left screen's right half</translation>
    </message>
    <message>
        <source>拖动分好的窗口，恢复原来的大小</source>
        <translation>Dragging the snapped window restores its former size</translation>
    </message>
    <message>
        <source>直接拖过交界，光标进入另一块屏幕</source>
        <translation>Pushed straight across the border, the pointer enters the other screen</translation>
    </message>
    <message>
        <source>推过去以后不预览</source>
        <translation>No preview after pushing across</translation>
    </message>
    <message>
        <source>松开时窗口在另一块屏幕上、没有分屏</source>
        <translation>Released, the window is on the other screen and not snapped</translation>
    </message>
    <message>
        <source>在另一侧候选区停留，光标保持原位置</source>
        <translation>Dwelling in the other side's candidate band keeps the pointer in place</translation>
    </message>
    <message>
        <source>停住时预览右边屏幕的左半边</source>
        <translation>Dwelling previews the right screen's left half</translation>
    </message>
    <message>
        <source>松开分到右边屏幕的左半边</source>
        <translation>Releasing snaps to the right screen's left half</translation>
    </message>
    <message>
        <source>连续往返跨屏，每次鼠标移动都没有被拉回</source>
        <translation>Quick round trips across screens: no mouse move is pulled back</translation>
    </message>
    <message>
        <source>连续往返跨屏，途中不闪吸附预览</source>
        <translation>Quick round trips across screens: no snap preview flashes on the way</translation>
    </message>
    <message>
        <source>往返松手后留在原屏，保持普通窗口</source>
        <translation>After the round trip the window stays on its screen as an ordinary window</translation>
    </message>
    <message>
        <source>撤离测试：停留后先出现预览</source>
        <translation>Withdrawal: the preview appears after the dwell</translation>
    </message>
    <message>
        <source>撤离边缘后取消预览</source>
        <translation>Withdrawing from the edge cancels the preview</translation>
    </message>
    <message>
        <source>撤离后松手不吸附</source>
        <translation>Releasing after withdrawing snaps nothing</translation>
    </message>
    <message>
        <source>Esc 测试：停留后先出现预览</source>
        <translation>Esc: the preview appears after the dwell</translation>
    </message>
    <message>
        <source>拖动时 Esc 取消预览</source>
        <translation>Esc during the drag cancels the preview</translation>
    </message>
    <message>
        <source>Esc 后松手不吸附</source>
        <translation>Releasing after Esc snaps nothing</translation>
    </message>
    <message>
        <source>松手重检：原屏预览已出现</source>
        <translation>Release recheck: the preview on the first screen is shown</translation>
    </message>
    <message>
        <source>松手位置跨屏时，不提交旧屏吸附</source>
        <translation>A release on another screen does not commit the first screen's snap</translation>
    </message><message>
        <source>长截图预览</source>
        <translation>Long Screenshot Preview</translation>
    </message>
    <message>
        <source>标注</source>
        <translation>Annotate</translation>
    </message>
    <message>
        <source>%lld × %lld px</source>
        <translation>%lld × %lld px</translation>
    </message>
    <message>
        <source>标注长截图</source>
        <translation>Annotate Long Screenshot</translation>
    </message>
    <message>
        <source>正在准备长截图…</source>
        <translation>Preparing the long screenshot…</translation>
    </message>
    <message>
        <source>长截图 · %ld px</source>
        <translation>Long Screenshot · %ld px</translation>
    </message>
    <message>
        <source>在蓝框内向下滚动，结束后点“完成”。</source>
        <translation>Scroll down inside the blue frame, then click “Done”.</translation>
    </message>
    <message>
        <source>已保留截过的内容，往下滚可继续。</source>
        <translation>What was captured is kept; scroll down to continue.</translation>
    </message>
    <message>
        <source>预览中只包含已成功拼接的部分。</source>
        <translation>The preview contains only the parts that were stitched.</translation>
    </message>
    <message>
        <source>未找到重叠内容，请往回滚一些，再慢慢向下。</source>
        <translation>No overlap found. Scroll back a little, then down slowly.</translation>
    </message>
    <message>
        <source>已达到长图尺寸上限，以下是已拼接的内容。</source>
        <translation>The long image reached its size limit; here is what was stitched.</translation>
    </message>
    <message>
        <source>取屏已停止：%@</source>
        <translation>Capturing stopped: %@</translation>
    </message>
    <message>
        <source>正在生成长图预览…</source>
        <translation>Generating the long image preview…</translation>
    </message><message>
        <source>对方已关闭新设备配对，请在对方的高级设置中开启后再试</source>
        <translation>The other computer does not take pairing requests; turn them on in its advanced settings and try again</translation>
    </message>
    <message>
        <source>配对请求太频繁，请稍等几秒再试</source>
        <translation>Too many pairing requests; wait a few seconds and try again</translation>
    </message>
    <message>
        <source>对方正在处理另一个配对请求，请稍后再试</source>
        <translation>The other computer is handling another pairing request; try again later</translation>
    </message>
    <message>
        <source>对方拒绝了配对请求</source>
        <translation>The other computer refused the pairing request</translation>
    </message>
    <message>
        <source>已有正在进行的配对请求</source>
        <translation>A pairing request is already in progress</translation>
    </message>
    <message>
        <source>配对响应无效</source>
        <translation>The pairing answer could not be read</translation>
    </message>
    <message>
        <source>对方未同意本次配对</source>
        <translation>The other computer did not approve this pairing</translation>
    </message>
    <message>
        <source>配对未完成</source>
        <translation>Pairing did not complete</translation>
    </message>
    <message>
        <source>配对成功，已连接到 %@</source>
        <translation>Paired and connected to %@</translation>
    </message>
    <message>
        <source>“%@”请求加入你的剪贴板共享</source>
        <translation>“%@” asks to join your clipboard sharing</translation>
    </message>
    <message>
        <source>不自动下载，点击后再接收；不点几秒后自动消失，也可随时在剪贴板历史里取用</source>
        <translation>Nothing is downloaded by itself: click to receive. Without a click the notice goes after a few seconds; the files stay available in the clipboard history</translation>
    </message>
    <message>
        <source>与局域网或虚拟局域网内的 Peldrix、Tovrane 加密共享文字、图片和文件</source>
        <translation>Share text, pictures and files, encrypted, with Peldrix and Tovrane on the local network or a virtual LAN</translation>
    </message>
    <message>
        <source>仅入历史</source>
        <translation>History only</translation>
    </message>
    <message>
        <source>仅加入历史，不覆盖剪贴板</source>
        <translation>Only add to the history, keep the clipboard</translation>
    </message>
    <message>
        <source>共享服务异常</source>
        <translation>Sharing service problem</translation>
    </message>
    <message>
        <source>同局域网设备会自动出现；跨网段直接输 IP 即可配对。加第 3、4 台电脑只需连组内任意一台。</source>
        <translation>Devices on the same network appear by themselves; across subnets just type the IP to pair. To add a third or fourth computer, connect to any one of the group.</translation>
    </message>
    <message>
        <source>同步内容</source>
        <translation>What Is Shared</translation>
    </message>
    <message>
        <source>同步图片和截图</source>
        <translation>Share pictures and screenshots</translation>
    </message>
    <message>
        <source>同步文件和文件夹</source>
        <translation>Share files and folders</translation>
    </message>
    <message>
        <source>同步文字和链接</source>
        <translation>Share text and links</translation>
    </message>
    <message>
        <source>在线</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>复制邀请码</source>
        <translation>Copy Invite Code</translation>
    </message>
    <message>
        <source>已允许“%@”加入共享</source>
        <translation>Allowed “%@” to join the sharing</translation>
    </message>
    <message>
        <source>已加入共享组，正在连接设备…</source>
        <translation>Joined the sharing group, connecting to the devices…</translation>
    </message>
    <message>
        <source>已复制邀请码，在另一台电脑的 Peldrix 或 Tovrane 粘贴连接即可</source>
        <translation>Invite code copied; paste it into Peldrix or Tovrane on the other computer to connect</translation>
    </message>
    <message>
        <source>已暂停共享</source>
        <translation>Sharing paused</translation>
    </message>
    <message>
        <source>已移除“%@”并更新群组密钥</source>
        <translation>Removed “%@” and changed the group key</translation>
    </message>
    <message>
        <source>已连接 %ld 台设备</source>
        <translation>%ld devices connected</translation>
    </message>
    <message>
        <source>恢复共享</source>
        <translation>Resume Sharing</translation>
    </message>
    <message>
        <source>拒绝</source>
        <translation>Reject</translation>
    </message>
    <message>
        <source>收到文件时在屏幕右上角提示接收</source>
        <translation>Offer received files at the top right of the screen</translation>
    </message>
    <message>
        <source>暂停共享</source>
        <translation>Pause Sharing</translation>
    </message>
    <message>
        <source>格式不对，请输入对方 IP（如 172.16.30.81）或粘贴完整邀请码</source>
        <translation>Wrong format: enter the other computer's IP (such as 172.16.30.81) or paste the whole invite code</translation>
    </message>
    <message>
        <source>正在与“%@”配对</source>
        <translation>Pairing with “%@”</translation>
    </message>
    <message>
        <source>正在连接 %@…</source>
        <translation>Connecting to %@…</translation>
    </message>
    <message>
        <source>确认一致并允许</source>
        <translation>They Match, Allow</translation>
    </message>
    <message>
        <source>离线</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>移除“%@”并更换群组密钥？</source>
        <translation>Remove “%@” and change the group key?</translation>
    </message>
    <message>
        <source>等待设备连接</source>
        <translation>Waiting for devices to connect</translation>
    </message>
    <message>
        <source>自动写入</source>
        <translation>Write automatically</translation>
    </message>
    <message>
        <source>自动写入剪贴板</source>
        <translation>Write to the clipboard automatically</translation>
    </message>
    <message>
        <source>请在对方电脑点击确认…</source>
        <translation>Confirm on the other computer…</translation>
    </message>
    <message>
        <source>请核对两台电脑上的 6 位配对码是否一致：</source>
        <translation>Check that the 6-digit pairing codes on both computers are the same:</translation>
    </message>
    <message>
        <source>跟随全局</source>
        <translation>Follow global</translation>
    </message>
    <message>
        <source>跟随全局设置</source>
        <translation>Follow the global setting</translation>
    </message>
    <message>
        <source>输入对方 IP（如 172.16.30.81）或粘贴邀请码</source>
        <translation>Enter the other computer's IP (such as 172.16.30.81) or paste an invite code</translation>
    </message>
    <message>
        <source>这台设备将无法再访问剪贴板共享，其他当前在线的设备会自动更新为新密钥。</source>
        <translation>This device will no longer reach the clipboard sharing; the other devices online now switch to the new key by themselves.</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>配对请求已结束</source>
        <translation>The pairing request has already ended</translation>
    </message>
    <message>
        <source>附近的设备</source>
        <translation>Nearby Devices</translation>
    </message><message>
        <source>光标与稻穗</source>
        <translation>Text cursor and ear of grain</translation>
    </message>
    <message>
        <source>作者 Kestomar 的头像</source>
        <translation>Portrait of the author, Kestomar</translation>
    </message>
    <message>
        <source>为人民服务</source>
        <translation>Serve the people</translation>
    </message>
    <message>
        <source>托一下，Mac 就顺手了</source>
        <translation>A little lift, and the Mac just works</translation>
    </message>
    <message>
        <source>Windows 上双击 Ctrl 搜文件</source>
        <translation>Double-tap Ctrl to search files on Windows</translation>
    </message>
    <message>
        <source>更多作品正在路上</source>
        <translation>More works are on their way</translation>
    </message>
    <message>
        <source>新作品做好就放在这里</source>
        <translation>New works will appear here when they are ready</translation>
    </message>
    <message>
        <source>进官网反馈</source>
        <translation>Send Feedback</translation>
    </message>
    <message>
        <source>在浏览器中打开反馈页</source>
        <translation>Open the feedback page in your browser</translation>
    </message>
    <message>
        <source>有任何建议，或想对开发者说的话，欢迎到官网告诉我</source>
        <translation>Any suggestions, or anything you want to tell the developer? Let us know on the website.</translation>
    </message>
    <message>
        <source>付费</source>
        <translation>Paid</translation>
    </message>
    <message>
        <source>开源</source>
        <translation>Open Source</translation>
    </message>
    <message>
        <source>正在使用</source>
        <translation>In Use</translation>
    </message>
    <message>
        <source>%ld 位用户</source>
        <translation>%ld users</translation>
    </message>
    <message>
        <source>%ld 个作品</source>
        <translation>%ld works</translation>
    </message>
    <message>
        <source>%ld 个开源</source>
        <translation>%ld open source</translation>
    </message>
    <message>
        <source>%ld 个付费</source>
        <translation>%ld paid</translation>
    </message>
    <message>
        <source>每一个作品，都是认真生活留下的痕迹</source>
        <translation>Every work is a trace of a life lived with care</translation>
    </message>
    <message>
        <source>作者</source>
        <translation>Author</translation>
    </message>
    <message>
        <source>“Corvel”是老家村口那片麦田的名字，这里的每一个作品都从那里长出来</source>
        <translation>“Corvel” is the name of the wheat field at the edge of our home village; every work here grows from it</translation>
    </message><message>
        <source>— 键盘：文字编辑（K1、K2）</source>
        <translation>— Keyboard: text editing (K1, K2)</translation>
    </message>
    <message>
        <source>光标在 %ld</source>
        <translation>Caret at %ld</translation>
    </message>
    <message>
        <source>内容：%@</source>
        <translation>Content: %@</translation>
    </message>
    <message>
        <source>Ctrl+A 全选</source>
        <translation>Ctrl+A selects all</translation>
    </message>
    <message>
        <source>Ctrl+C 复制</source>
        <translation>Ctrl+C copies</translation>
    </message>
    <message>
        <source>剪贴板：%@</source>
        <translation>Clipboard: %@</translation>
    </message>
    <message>
        <source>空</source>
        <translation>empty</translation>
    </message>
    <message>
        <source>Ctrl+V 粘贴</source>
        <translation>Ctrl+V pastes</translation>
    </message>
    <message>
        <source>Ctrl+X 剪切</source>
        <translation>Ctrl+X cuts</translation>
    </message>
    <message>
        <source>剪切后 Ctrl+V 恢复文字</source>
        <translation>Ctrl+V after a cut restores the text</translation>
    </message>
    <message>
        <source>End 到行尾</source>
        <translation>End goes to the end of the line</translation>
    </message>
    <message>
        <source>Home 到行首</source>
        <translation>Home goes to the start of the line</translation>
    </message>
    <message>
        <source>Shift+End 选到行尾</source>
        <translation>Shift+End selects to the end of the line</translation>
    </message>
    <message>
        <source>选区 %@</source>
        <translation>Selection %@</translation>
    </message>
    <message>
        <source>Ctrl+End 到文末</source>
        <translation>Ctrl+End goes to the end of the text</translation>
    </message>
    <message>
        <source>Ctrl+Home 到文首</source>
        <translation>Ctrl+Home goes to the start of the text</translation>
    </message>
    <message>
        <source>Ctrl+→ 按词移动</source>
        <translation>Ctrl+→ moves by word</translation>
    </message>
    <message>
        <source>Ctrl+Backspace 删除一个词</source>
        <translation>Ctrl+Backspace deletes a word</translation>
    </message>
    <message>
        <source>Ctrl+Z 撤销</source>
        <translation>Ctrl+Z undoes</translation>
    </message>
    <message>
        <source>Ctrl+Y 重做</source>
        <translation>Ctrl+Y redoes</translation>
    </message>
    <message>
        <source>Ctrl+H 保持原样</source>
        <translation>Ctrl+H stays unchanged</translation>
    </message>
    <message>
        <source>— 鼠标（M3、M4、M5）</source>
        <translation>— Mouse (M3, M4, M5)</translation>
    </message>
    <message>
        <source>跳过：鼠标功能已关闭</source>
        <translation>Skipped: the mouse features are off</translation>
    </message>
    <message>
        <source>慢转一格</source>
        <translation>one slow notch</translation>
    </message>
    <message>
        <source>快转</source>
        <translation>a fast turn</translation>
    </message>
    <message>
        <source>按行滚动（%@）每次 %ld 行</source>
        <translation>Line scrolling (%@): %ld lines each time</translation>
    </message>
    <message>
        <source>收到 %@</source>
        <translation>Received %@</translation>
    </message>
    <message>
        <source>无滚动事件</source>
        <translation>no scroll event</translation>
    </message>
    <message>
        <source>跳过按行滚动：设置里关掉了，或者有按鼠标单独的设置</source>
        <translation>Line scrolling skipped: switched off in the settings, or there are per-mouse settings</translation>
    </message>
    <message>
        <source>Ctrl+滚轮往上 → ⌘=（放大）</source>
        <translation>Ctrl+wheel up → ⌘= (zoom in)</translation>
    </message>
    <message>
        <source>Ctrl+滚轮不再滚动</source>
        <translation>Ctrl+wheel no longer scrolls</translation>
    </message>
    <message>
        <source>后退键 → ⌘[</source>
        <translation>Back button → ⌘[</translation>
    </message>
    <message>
        <source>前进键 → ⌘]</source>
        <translation>Forward button → ⌘]</translation>
    </message>
    <message>
        <source>侧键：%@</source>
        <translation>Side button: %@</translation>
    </message>
    <message>
        <source>侧键设成 ⌘A：和按 ⌘A 一样全选</source>
        <translation>Side button set to ⌘A selects all like ⌘A</translation>
    </message>
    <message>
        <source>侧键设成不处理：原样交给程序</source>
        <translation>Side button set to no action reaches the program unchanged</translation>
    </message>
    <message>
        <source>收到按键 %ld 个，侧键 %@</source>
        <translation>Received %ld keys, side buttons %@</translation>
    </message>
    <message>
        <source>跳过指针速度：没有检测到鼠标</source>
        <translation>Pointer speed skipped: no mouse detected</translation>
    </message>
    <message>
        <source>指针速度能调到 3.5 倍（系统最快 3 倍）</source>
        <translation>The pointer speed can be set to 3.5 times (the system's fastest is 3 times)</translation>
    </message>
    <message>
        <source>读到 %@</source>
        <translation>Read %@</translation>
    </message>
    <message>
        <source>指针速度恢复原样</source>
        <translation>The pointer speed is restored</translation>
    </message>
    <message>
        <source>原来 %@，现在 %@</source>
        <translation>Before %@, now %@</translation>
    </message>
    <message>
        <source>— 系统快捷键（K3）</source>
        <translation>— System shortcuts (K3)</translation>
    </message>
    <message>
        <source>❌ Alt+F4：测试窗口无法聚焦，未发送测试按键</source>
        <translation>❌ Alt+F4: the test window cannot take the focus; no test keys were sent</translation>
    </message>
    <message>
        <source>另一种模式下的 Alt+F4 → ⌘Q</source>
        <translation>Alt+F4 in the other mode → ⌘Q</translation>
    </message>
    <message>
        <source>Win+Space：输入法没有变化（只有一个输入法时正常），需要人工确认</source>
        <translation>Win+Space: the input method did not change (normal with a single input method); needs manual confirmation</translation>
    </message>
    <message>
        <source>Win+Space 切换输入法（%@ → %@）</source>
        <translation>Win+Space switches the input method (%@ → %@)</translation>
    </message>
    <message>
        <source>Alt+Tab 切换到上一个程序</source>
        <translation>Alt+Tab switches to the previous program</translation>
    </message>
    <message>
        <source>没有别的程序可以切换过去</source>
        <translation>no other program to switch to</translation>
    </message>
    <message>
        <source>前台程序：%@</source>
        <translation>Front program: %@</translation>
    </message>
    <message>
        <source>松开 Alt 后 ⌘ 也松开了</source>
        <translation>After Alt is released, ⌘ is released too</translation>
    </message>
    <message>
        <source>仍按着：%ld</source>
        <translation>Still held: %ld</translation>
    </message>
    <message>
        <source>Win+E 打开 %@</source>
        <translation>Win+E opens %@</translation>
    </message>
    <message>
        <source>— %@（K4）</source>
        <translation>— %@ (K4)</translation>
    </message>
    <message>
        <source>无法在临时文件夹里新建“%@”</source>
        <translation>Cannot create “%@” in the temporary folder</translation>
    </message>
    <message>
        <source>无法新建文件夹</source>
        <translation>Cannot create the folders</translation>
    </message>
    <message>
        <source>❌ %@ 测试准备：%@</source>
        <translation>❌ %@ test preparation: %@</translation>
    </message>
    <message>
        <source>窗口标题：%@</source>
        <translation>Window title: %@</translation>
    </message>
    <message>
        <source>❌ %@ 焦点：选中文件后，焦点不在文件列表上（%@，前台：%@，窗口标题：%@）</source>
        <translation>❌ %@ focus: after selecting the file, the focus is not on the file list (%@, in front: %@, window title: %@)</translation>
    </message>
    <message>
        <source>F2 进入重命名</source>
        <translation>F2 starts renaming</translation>
    </message>
    <message>
        <source>焦点：%@</source>
        <translation>Focus: %@</translation>
    </message>
    <message>
        <source>Backspace 返回上一级</source>
        <translation>Backspace goes up one level</translation>
    </message>
    <message>
        <source>❌ %@ 焦点：选中文件夹 B 后焦点不在文件列表上</source>
        <translation>❌ %@ focus: after selecting folder B, the focus is not on the file list</translation>
    </message>
    <message>
        <source>Enter 打开文件夹</source>
        <translation>Enter opens the folder</translation>
    </message>
    <message>
        <source>Ctrl+X、Ctrl+V 移动文件</source>
        <translation>Ctrl+X, Ctrl+V moves the file</translation>
    </message>
    <message>
        <source>A 里还有：%@，B 里有：%@</source>
        <translation>Still in A: %@, in B: %@</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>长截图</source>
        <translation>Long Capture</translation>
    </message>
    <message>
        <source>来自 %@ 的文件</source>
        <translation>Files from %@</translation>
    </message>
    <message>
        <source>%@ 等 %ld 项 · %@</source>
        <translation>%@ and others, %ld items · %@</translation>
    </message>
    <message>
        <source>忽略</source>
        <translation>Ignore</translation>
    </message>
    <message>
        <source>%lld%%</source>
        <translation>%lld%%</translation>
    </message>
    <message>
        <source>已保存到“下载”文件夹</source>
        <translation>Saved to the Downloads folder</translation>
    </message>
    <message>
        <source>已复制到剪贴板，按 ⌘V 粘贴</source>
        <translation>Copied to the clipboard, press ⌘V to paste</translation>
    </message>
    <message>
        <source>无法接收这些文件</source>
        <translation>These files cannot be received</translation>
    </message>
    <message>
        <source>— 剪贴板历史（C1、C2）</source>
        <translation>— Clipboard history (C1, C2)</translation>
    </message>
    <message>
        <source>这个桌面把单按 Super 键留给了自己，Super 组合键到不了本程序</source>
        <translation>this desktop keeps the Super key alone for itself, so no Super combination reaches the program</translation>
    </message>
    <message>
        <source>这个桌面自己用着这个组合键，用户按它到不了本程序</source>
        <translation>this desktop holds this combination as a shortcut of its own, so the user's press of it never reaches the program</translation>
    </message>
    <message>
        <source>跳过：剪贴板历史已关闭</source>
        <translation>Skipped: the clipboard history is off</translation>
    </message>
    <message>
        <source>Win+V 打开面板</source>
        <translation>Win+V opens the panel</translation>
    </message>
    <message>
        <source>❌ 剪贴板搜索框取得焦点：找不到文本编辑器</source>
        <translation>❌ Clipboard search field takes the focus: no text editor found</translation>
    </message>
    <message>
        <source>拼音首字母 yhk 搜到“银行卡号”</source>
        <translation>Pinyin initials yhk find “银行卡号”</translation>
    </message>
    <message>
        <source>第一条：%@；当前输入法：%@</source>
        <translation>First entry: %@; current input method: %@</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>Enter 粘贴到原来的窗口</source>
        <translation>Enter pastes into the window you came from</translation>
    </message>
    <message>
        <source>测试窗口内容：%@</source>
        <translation>Test window content: %@</translation>
    </message>
    <message>
        <source>⌥V 也能打开剪贴板历史</source>
        <translation>⌥V opens the clipboard history too</translation>
    </message>
    <message>
        <source>点一下“全部清除”等着确认，搜索框照样能打字，一打字就取消</source>
        <translation>One click on “Clear All” waits for confirmation; the search field still takes typing, and typing cancels it</translation>
    </message>
    <message>
        <source>等确认：%@，搜索框里：%@，还在等确认：%@，条数 %ld → %ld，面板开着：%@</source>
        <translation>Waited for confirmation: %@, in the search field: %@, still waiting: %@, entries %ld → %ld, panel open: %@</translation>
    </message>
    <message>
        <source>组字时关闭，重新打开后可以从头输入</source>
        <translation>Closed while composing; after reopening, typing starts afresh</translation>
    </message>
    <message>
        <source>然后 Esc 照样关掉面板</source>
        <translation>Then Esc still closes the panel</translation>
    </message>
    <message>
        <source>— 搜索面板中文组字（x64）</source>
        <translation>— Chinese composition in the search panels (x64)</translation>
    </message>
    <message>
        <source>剪贴板搜索</source>
        <translation>Clipboard search</translation>
    </message>
    <message>
        <source>未取得搜索输入框</source>
        <translation>The search field did not get the input</translation>
    </message>
    <message>
        <source>：刷新期间保留组字和焦点</source>
        <translation>: composition and focus kept while refreshing</translation>
    </message>
    <message>
        <source>：确认汉字后按已上屏内容搜索</source>
        <translation>: after committing, searches for the committed text</translation>
    </message>
    <message>
        <source>— 终端粘贴原始字节</source>
        <translation>— Terminal paste, raw bytes</translation>
    </message>
    <message>
        <source>❌ 终端粘贴：缺少辅助功能权限</source>
        <translation>❌ Terminal paste: Accessibility permission missing</translation>
    </message>
    <message>
        <source>终端测试</source>
        <translation>Terminal test</translation>
    </message>
    <message>
        <source>无法在私有临时文件夹里建立 %@</source>
        <translation>Could not make %@ in the private temporary folder</translation>
    </message>
    <message>
        <source>文件夹已被替换：%@</source>
        <translation>The folder was replaced: %@</translation>
    </message>
    <message>
        <source>终端测试窗口</source>
        <translation>Terminal test window</translation>
    </message>
    <message>
        <source>未进入原始字节读取器</source>
        <translation>The raw byte reader did not start</translation>
    </message>
    <message>
        <source>原生粘贴</source>
        <translation>Native paste</translation>
    </message>
    <message>
        <source>历史回车粘贴</source>
        <translation>History paste with Return</translation>
    </message>
    <message>
        <source>历史数字键粘贴</source>
        <translation>History paste with a number key</translation>
    </message>
    <message>
        <source>❌ 历史面板就绪：未取得文字输入焦点或待粘贴结果尚未显示</source>
        <translation>❌ History panel ready: no text input focus, or the entry to paste is not shown yet</translation>
    </message>
    <message>
        <source>收到 %@；历史面板仍显示：%@；前台：%@</source>
        <translation>Received %@; history panel still shown: %@; in front: %@</translation>
    </message>
    <message>
        <source>— 设置窗口</source>
        <translation>— Settings window</translation>
    </message>
    <message>
        <source>跳过：没能打开 %@ 窗口</source>
        <translation>Skipped: could not open a %@ window</translation>
    </message>
    <message>
        <source>正在用别的程序时，设置窗口到最前面</source>
        <translation>While another application is in use, the settings window comes to the front</translation>
    </message>
    <message>
        <source>前台：%@，本程序%@激活</source>
        <translation>Front: %@; this program %@ active</translation>
    </message>
    <message>
        <source>已</source>
        <translation>is</translation>
    </message>
    <message>
        <source>未</source>
        <translation>is not</translation>
    </message>
    <message>
        <source>— “Corvel计划”页的头像</source>
        <translation>— The avatar on the “Corvel Project” page</translation>
    </message>
    <message>
        <source>头像</source>
        <translation>Avatar</translation>
    </message>
    <message>
        <source>没能打开“Corvel计划”页</source>
        <translation>Could not open the “Corvel Project” page</translation>
    </message>
    <message>
        <source>声音文件没打包进去，或者解不开</source>
        <translation>The sound file is not in the bundle or cannot be decoded</translation>
    </message>
    <message>
        <source>系统开了“减弱动态效果”，头像不动，只测声音</source>
        <translation>The system has “Reduce motion” on: the avatar stays still, only the sound is tested</translation>
    </message>
    <message>
        <source>打开这一页，头像慢慢摇起来</source>
        <translation>Opening the page, the avatar starts to sway slowly</translation>
    </message>
    <message>
        <source>摇的幅度：%@</source>
        <translation>Sway amplitude: %@</translation>
    </message>
    <message>
        <source>鼠标移到头像上：不放大</source>
        <translation>Pointer on the avatar: it does not grow</translation>
    </message>
    <message>
        <source>鼠标在上面：%@，放大：%@</source>
        <translation>Pointer on it: %@, scale: %@</translation>
    </message>
    <message>
        <source>鼠标移到头像上：放大 15%，不再摇</source>
        <translation>Pointer on the avatar: it grows by 15% and stops swaying</translation>
    </message>
    <message>
        <source>鼠标在上面：%@，放大：%@，摇的幅度：%@</source>
        <translation>Pointer on it: %@, scale: %@, sway amplitude: %@</translation>
    </message>
    <message>
        <source>点一下头像：放出声音</source>
        <translation>One click on the avatar plays the sound</translation>
    </message>
    <message>
        <source>头像不跟着声音动</source>
        <translation>The avatar does not move with the sound</translation>
    </message>
    <message>
        <source>头像跟着声音胀大</source>
        <translation>The avatar swells with the sound</translation>
    </message>
    <message>
        <source>最大：%@</source>
        <translation>Maximum: %@</translation>
    </message>
    <message>
        <source>再点一下（双击的第二下）：声音接着放，不从头来</source>
        <translation>Clicking again (the second click of a double click): the sound goes on, not from the start</translation>
    </message>
    <message>
        <source>在放：%@，之前 %@ 秒，之后 %@ 秒</source>
        <translation>Playing: %@, before %@ s, after %@ s</translation>
    </message>
    <message>
        <source>放完回到原大</source>
        <translation>After the sound, back to its usual size</translation>
    </message>
    <message>
        <source>放完：%@，大小：%@</source>
        <translation>Finished: %@, size: %@</translation>
    </message>
    <message>
        <source>放着声音换到别的页：声音停下，头像不再动</source>
        <translation>Switching pages while the sound plays: the sound stops and the avatar stops moving</translation>
    </message>
    <message>
        <source>在放：%@，在动：%@</source>
        <translation>Playing: %@, moving: %@</translation>
    </message>
    <message>
        <source>10 MB 以内</source>
        <translation>Up to 10 MB</translation>
    </message>
    <message>
        <source>100 MB 以内</source>
        <translation>Up to 100 MB</translation>
    </message>
    <message>
        <source>2 分钟内允许新设备发起配对…</source>
        <translation>New devices may start pairing for 2 minutes…</translation>
    </message>
    <message>
        <source>20 MB 以内</source>
        <translation>Up to 20 MB</translation>
    </message>
    <message>
        <source>50 MB 以内</source>
        <translation>Up to 50 MB</translation>
    </message>
    <message>
        <source>临时开放配对 2 分钟</source>
        <translation>Open Pairing for 2 Minutes</translation>
    </message>
    <message>
        <source>仅手动接收</source>
        <translation>Receive Manually Only</translation>
    </message>
    <message>
        <source>允许新设备发起 6 位码配对</source>
        <translation>Allow new devices to pair with a 6-digit code</translation>
    </message>
    <message>
        <source>关闭临时配对窗口</source>
        <translation>Close the Pairing Window</translation>
    </message>
    <message>
        <source>关闭后不会弹出陌生设备的配对请求，需要配对时可点下方临时开放</source>
        <translation>When off, pairing requests from unknown devices do not appear; open pairing for a while below when you need it</translation>
    </message>
    <message>
        <source>关闭时，其他设备复制的文字和图片只加入剪贴板历史，不覆盖本机当前剪贴板</source>
        <translation>When off, text and images copied on other devices only go into the clipboard history and do not replace this computer&apos;s clipboard</translation>
    </message>
    <message>
        <source>同组设备的群组标识前 8 位应完全一致</source>
        <translation>Devices of one group show the same first 8 characters of the group ID</translation>
    </message>
    <message>
        <source>已临时开放配对 2 分钟</source>
        <translation>Pairing is open for 2 minutes</translation>
    </message>
    <message>
        <source>已复制本机地址 %@</source>
        <translation>Copied this computer&apos;s address %@</translation>
    </message>
    <message>
        <source>已清空接收文件缓存</source>
        <translation>The received-files cache was cleared</translation>
    </message>
    <message>
        <source>已生成新的群组密钥</source>
        <translation>A new group key was generated</translation>
    </message>
    <message>
        <source>已重新扫描局域网并尝试重连设备</source>
        <translation>Scanned the local network again and tried to reconnect the devices</translation>
    </message>
    <message>
        <source>打开缓存目录</source>
        <translation>Open Cache Folder</translation>
    </message>
    <message>
        <source>接收文件缓存</source>
        <translation>Received-files cache</translation>
    </message>
    <message>
        <source>本机名称</source>
        <translation>This computer&apos;s name</translation>
    </message>
    <message>
        <source>本机地址</source>
        <translation>This computer&apos;s address</translation>
    </message>
    <message>
        <source>测试连接</source>
        <translation>Test Connection</translation>
    </message>
    <message>
        <source>清空缓存</source>
        <translation>Clear Cache</translation>
    </message>
    <message>
        <source>端口 %ld</source>
        <translation>Port %ld</translation>
    </message>
    <message>
        <source>群组 %@</source>
        <translation>Group %@</translation>
    </message>
    <message>
        <source>重新扫描</source>
        <translation>Scan Again</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>重置后会断开所有已配对设备，需要重新配对或分发新邀请码。</source>
        <translation>All paired devices are disconnected; they need to be paired again or given a new invite code.</translation>
    </message>
    <message>
        <source>重置本机群组密钥？</source>
        <translation>Reset this computer&apos;s group key?</translation>
    </message>
    <message>
        <source>重置群组密钥…</source>
        <translation>Reset Group Key…</translation>
    </message>
    <message>
        <source>高级设置</source>
        <translation>Advanced Settings</translation>
    </message>
    <message>
        <source>默认仅同步文件清单，需要时再按需接收；设置上限后，不超过该体积的小文件会自动后台下载并写入剪贴板。</source>
        <translation>By default only the list of files is shared and the files are received when needed; with a limit, smaller files are downloaded in the background and written to the clipboard.</translation>
    </message>
    <message>
        <source>— 文件搜索（F1）</source>
        <translation>— File search (F1)</translation>
    </message>
    <message>
        <source>跳过：文件搜索已关闭</source>
        <translation>Skipped: file search is off</translation>
    </message>
    <message>
        <source>文件搜索测试准备</source>
        <translation>File search test preparation</translation>
    </message>
    <message>
        <source>连按两下 Ctrl 打开搜索框</source>
        <translation>Pressing Ctrl twice opens the search field</translation>
    </message>
    <message>
        <source>开着时再连按两下 Ctrl 不会关掉</source>
        <translation>Pressing Ctrl twice while it is open does not close it</translation>
    </message>
    <message>
        <source>直接输入点号目录名，第一条就是该目录</source>
        <translation>Typing a dot folder's name puts that folder first</translation>
    </message>
    <message>
        <source>按一下 Ctrl 接着 Ctrl+V 粘贴进去</source>
        <translation>One Ctrl press, then Ctrl+V pastes into it</translation>
    </message>
    <message>
        <source>显示：%@，搜索框里：%@</source>
        <translation>Shown: %@, in the search field: %@</translation>
    </message>
    <message>
        <source>按“桌面/…”路径搜到文件</source>
        <translation>A “Desktop/…” path finds the file</translation>
    </message>
    <message>
        <source>第一条：%@，共 %ld 条</source>
        <translation>First: %@, %ld in all</translation>
    </message>
    <message>
        <source>按访达里显示的名字（%@）搜到个人文件夹里的“下载”</source>
        <translation>The name Finder shows (%@) finds Downloads in the home folder</translation>
    </message>
    <message>
        <source>第一条：%@</source>
        <translation>First: %@</translation>
    </message>
    <message>
        <source>剪贴板面板：%@，搜索框：%@</source>
        <translation>Clipboard panel: %@, search field: %@</translation>
    </message>
    <message>
        <source>，在接收按键：%@</source>
        <translation>, receiving keys: %@</translation>
    </message>
    <message>
        <source>在搜索框里按 Win+V：剪贴板面板打开，搜索框还在</source>
        <translation>Win+V in the search field: the clipboard panel opens, the search field stays</translation>
    </message>
    <message>
        <source>Esc 关掉剪贴板面板，回到搜索框</source>
        <translation>Esc closes the clipboard panel and returns to the search field</translation>
    </message>
    <message>
        <source>从剪贴板历史选的路径填进搜索框并搜到</source>
        <translation>A path chosen from the clipboard history fills the search field and is found</translation>
    </message>
    <message>
        <source>搜索框里：%@，第一条：%@</source>
        <translation>In the search field: %@, first: %@</translation>
    </message>
    <message>
        <source>剪贴板面板开着时连按两下 Ctrl：回到搜索框</source>
        <translation>Pressing Ctrl twice with the clipboard panel open returns to the search field</translation>
    </message>
    <message>
        <source>Alt+Enter 不往搜索框里插换行</source>
        <translation>Alt+Enter puts no line break into the search field</translation>
    </message>
    <message>
        <source>搜索框里：%@</source>
        <translation>In the search field: %@</translation>
    </message>
    <message>
        <source>Ctrl+Enter 在访达中显示</source>
        <translation>Ctrl+Enter shows the item in Finder</translation>
    </message>
    <message>
        <source>访达窗口：%@，搜索框还开着：%@，弹出菜单 %ld 次</source>
        <translation>Finder window: %@, search field still open: %@, menus opened: %ld</translation>
    </message>
    <message>
        <source>（菜单没关掉）</source>
        <translation>(the menu did not close)</translation>
    </message>
    <message>
        <source>右键菜单测试准备</source>
        <translation>Context menu test preparation</translation>
    </message>
    <message>
        <source>没搜到：%@</source>
        <translation>Not found: %@</translation>
    </message>
    <message>
        <source>在没选中的一条上点右键：弹出菜单，在搜索框上面，先选中这一条，搜索框不关</source>
        <translation>Right-clicking an unselected row opens a menu above the search field, selects the row first and keeps the field open</translation>
    </message>
    <message>
        <source>菜单：%@，在上面：%@，选中第 %ld → %ld 条（点的第 %ld 条），搜索框开着：%@</source>
        <translation>Menu: %@, above: %@, selection %ld → %ld (clicked row %ld), search field open: %@</translation>
    </message>
    <message>
        <source>右键“移到废纸篓”：文件进了废纸篓，从结果里拿掉，搜索框不关</source>
        <translation>Menu “Move to Trash”: the file is in the Trash, gone from the results, the search field stays open</translation>
    </message>
    <message>
        <source>文件还在：%@，结果里还有：%@，搜索框开着：%@</source>
        <translation>File still there: %@, still in the results: %@, search field open: %@</translation>
    </message>
    <message>
        <source>右键“复制路径”：完整路径放进剪贴板，搜索框关掉</source>
        <translation>Menu “Copy Path”: the full path is on the clipboard and the search field closes</translation>
    </message>
    <message>
        <source>剪贴板：%@，搜索框开着：%@，点的第 %ld 条，菜单：%@，结果：%@</source>
        <translation>Clipboard: %@, search field open: %@, clicked row %ld, menu: %@, results: %@</translation>
    </message>
    <message>
        <source>双击结果右边的“删除”</source>
        <translation>Double-clicking the delete button of a result</translation>
    </message>
    <message>
        <source>没搜到或按钮没显示：%@</source>
        <translation>Not found or the button did not show: %@</translation>
    </message>
    <message>
        <source>双击结果右边的“删除”：只变成“确定删除”，文件还在，搜索框不关</source>
        <translation>Double-clicking delete only turns it into “Confirm Delete”; the file stays and the search field stays open</translation>
    </message>
    <message>
        <source>等确认的：%@，文件还在：%@，搜索框开着：%@</source>
        <translation>Awaiting confirmation: %@, file still there: %@, search field open: %@</translation>
    </message>
    <message>
        <source>再点一下“确定删除”：移到废纸篓，从结果里拿掉，搜索框不关</source>
        <translation>One more click on “Confirm Delete” moves it to the Trash and out of the results; the search field stays open</translation>
    </message>
    <message>
        <source>点结果右边的“复制”</source>
        <translation>Clicking the copy button of a result</translation>
    </message>
    <message>
        <source>按钮没显示，结果：%@</source>
        <translation>The button did not show, results: %@</translation>
    </message>
    <message>
        <source>鼠标停在结果右边的按钮上：底色变了</source>
        <translation>With the pointer on a result's button its background changes</translation>
    </message>
    <message>
        <source>停上去之前：%@，之后：%@</source>
        <translation>Before: %@, after: %@</translation>
    </message>
    <message>
        <source>点结果右边的“复制”：文件放进剪贴板，搜索框关掉</source>
        <translation>Clicking copy puts the file on the clipboard and closes the search field</translation>
    </message>
    <message>
        <source>剪贴板：%@，搜索框开着：%@</source>
        <translation>Clipboard: %@, search field open: %@</translation>
    </message>
    <message>
        <source>左键点一条照常打开</source>
        <translation>A left click on a row opens it as usual</translation>
    </message>
    <message>
        <source>访达窗口：%@，搜索框还开着：%@</source>
        <translation>Finder window: %@, search field still open: %@</translation>
    </message>
    <message>
        <source>点结果右边的“定位”</source>
        <translation>Clicking the reveal button of a result</translation>
    </message>
    <message>
        <source>点结果右边的“定位”：在访达中显示，搜索框关掉</source>
        <translation>Clicking reveal shows the file in Finder and closes the search field</translation>
    </message>
    <message>
        <source>❌ 对话框测试：请运行 scripts/selftest-file-dialog</source>
        <translation>❌ Dialog test: run scripts/selftest-file-dialog</translation>
    </message>
    <message>
        <source>❌ 对话框测试：未找到测试应用的原生文件面板</source>
        <translation>❌ Dialog test: the test application's native file panel was not found</translation>
    </message>
    <message>
        <source>❌ 输入：未找到搜索输入框</source>
        <translation>❌ Input: search field not found</translation>
    </message>
    <message>
        <source>选中结果后返回原生文件面板</source>
        <translation>After choosing the result, back to the native file panel</translation>
    </message>
    <message>
        <source>保留剪贴板</source>
        <translation>Clipboard kept</translation>
    </message>
    <message>
        <source>❌ 切换窗口：测试面板仍在前台</source>
        <translation>❌ Switching windows: the test panel is still in front</translation>
    </message>
    <message>
        <source>切走后停止对原面板的操作</source>
        <translation>After switching away, the native panel is left alone</translation>
    </message>
    <message>
        <source>❌ 结果：测试输入是否到达：%@，匹配项：%ld</source>
        <translation>❌ Result: typed input arrived: %@, matches: %ld</translation>
    </message>
    <message>
        <source>无需输入关键词</source>
        <translation>No keyword needed</translation>
    </message>
    <message>
        <source>访达未授权时保留原面板供搜索</source>
        <translation>Without Finder access the panel stays for searching</translation>
    </message>
    <message>
        <source>❌ 未授权时搜索目录：找不到测试目录</source>
        <translation>❌ Searching the folder without access: test folder not found</translation>
    </message>
    <message>
        <source>❌ 系统功能搜索：搜索未开启</source>
        <translation>❌ System feature search: search is off</translation>
    </message>
    <message>
        <source>❌ 系统功能搜索：搜索框未获得焦点</source>
        <translation>❌ System feature search: the search field did not get the focus</translation>
    </message>
    <message>
        <source>❌ 输入口语搜索：编辑器未提交查询</source>
        <translation>❌ Everyday-words search: the editor did not pass the query on</translation>
    </message>
    <message>
        <source>❌ 系统功能搜索：面板已失焦</source>
        <translation>❌ System feature search: the panel lost the focus</translation>
    </message>
    <message>
        <source>输入口语并按回车打开系统蓝牙设置</source>
        <translation>Everyday words and Return open the system's Bluetooth settings</translation>
    </message>
    <message>
        <source>在%@中显示</source>
        <translation>Show in %@</translation>
    </message>
    <message>
        <source>访达</source>
        <translation>Finder</translation>
    </message>
    <message>
        <source>文件管理器</source>
        <translation>File Manager</translation>
    </message>
    <message>
        <source>内存占用不包含可回收的文件缓存。</source>
        <translation>Memory use does not include reclaimable file cache.</translation>
    </message>
    <message>
        <source>这些文件夹的权限不允许 Tovrane 读取。改好文件夹的权限后，再重新建立索引。</source>
        <translation>The permissions of these folders do not let Tovrane read them. Fix the folders' permissions, then rebuild the index.</translation>
    </message>
    <message>
        <source>已用 %@，缓存 %@，缓冲区 %@，交换区 %@</source>
        <translation>Used %@, cached %@, buffers %@, swap %@</translation>
    </message>
    <message>
        <source>已用、缓存、缓冲区和交换区</source>
        <translation>Used, cached, buffers and swap</translation>
    </message>
    <message>
        <source>X 服务器（RandR）给这块屏幕的模式里，只有屏幕本身的分辨率（100%）文字清晰；其他分辨率要靠拉伸显示，文字会发虚，所以没有列出。</source>
        <translation>Of the modes the X server (RandR) offers for this screen, only the screen's own resolution (100%) gives sharp text; other resolutions are stretched and make text blurry, so they are not listed.</translation>
    </message>
    <message>
        <source>和桌面的显示设置里改分辨率、刷新率一样</source>
        <translation>The same as changing resolution and refresh rate in the desktop's display settings</translation>
    </message>
    <message>
        <source>只列出文字清晰的档位。改动只在这次登录期间有效：退出 Tovrane 不会恢复，注销或重启后回到桌面自己的设置。</source>
        <translation>Only steps with sharp text are listed. A change lasts for this login session: quitting Tovrane does not undo it, and logging out or restarting brings back the desktop's own settings.</translation>
    </message>
    <message>
        <source>⏭ %@：跳过，%@</source>
        <translation>⏭ %@: skipped, %@</translation>
    </message>
    <message>
        <source>跳过 %ld 项：%@</source>
        <translation>%ld skipped: %@</translation>
    </message>
    <message>
        <source>自测结束：通过 %ld 项，失败 %ld 项，跳过 %ld 项</source>
        <translation>Self-test finished: %ld passed, %ld failed, %ld skipped</translation>
    </message>
    <message>
        <source>这个桌面上本程序只看滚轮，不改写滚动</source>
        <translation>on this desktop the program sees the wheel but does not rewrite scrolling</translation>
    </message>
    <message>
        <source>文件管理器显示选中的文件并在前台</source>
        <translation>The file manager shows the selected file in front</translation>
    </message>
    <message>
        <source>这个桌面的文件管理器用它自己的按键，本程序不改写</source>
        <translation>this desktop's file manager uses its own keys, which the program does not change</translation>
    </message>
    <message>
        <source>按访达里显示的名字搜到个人文件夹里的“下载”</source>
        <translation>Searching by the name the file manager shows finds the Downloads folder in the home folder</translation>
    </message>
    <message>
        <source>这个用户没有单独的下载文件夹</source>
        <translation>this user has no Downloads folder of its own</translation>
    </message>
    <message>
        <source>无法新建“%@”：%@</source>
        <translation>Could not create “%@”: %@</translation>
    </message>
    <message>
        <source>没有检测到鼠标</source>
        <translation>no mouse detected</translation>
    </message>
    <message>
        <source>没能打开 %@ 窗口</source>
        <translation>could not open a %@ window</translation>
    </message>
    <message>
        <source>图片文件不可用，无法写入剪贴板</source>
        <translation>The image file is unavailable and could not be written to the clipboard</translation>
    </message>
    <message>
        <source>下载的文件比更新信息里声明的大，已丢弃，请重试。</source>
        <translation>The downloaded file is larger than the update information declares and was discarded. Please try again.</translation>
    </message>
    <message>
        <source>%@本来就用 Ctrl+X 剪切、F2 重命名、Enter 打开、Delete 删除，Tovrane 不改写它的按键</source>
        <translation>%@ already uses Ctrl+X to cut, F2 to rename, Enter to open and Delete to delete; Tovrane leaves its keys as they are</translation>
    </message>
    <message>
        <source>设置工具</source>
        <translation>Settings tool</translation>
    </message>
    <message>
        <source>已放到剪贴板，请按 %@ 粘贴</source>
        <translation>On the clipboard: press %@ to paste</translation>
    </message>
</context>
</TS>
