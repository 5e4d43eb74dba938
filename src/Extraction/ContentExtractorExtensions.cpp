#include "Extraction/ContentExtractor.h"

#include <QSet>
#include <QString>

#include <initializer_list>

namespace {

QSet<QString> extensionSet(std::initializer_list<const char*> extensions)
{
    QSet<QString> set;
    set.reserve(qsizetype(extensions.size()));
    for (const char* extension : extensions) set.insert(QString::fromLatin1(extension));
    return set;
}

}  // namespace

const QSet<QString>& ContentExtractor::textExtensions()
{
    static const QSet<QString> set = extensionSet({
        "txt",    "text", "md",  "markdown", "csv",        "tsv",   "json", "rst",    "tex",  "org",  "adoc",  "ts",    "tsx",
        "mts",    "cts",  "js",  "jsx",      "mjs",        "cjs",   "vue",  "svelte", "py",   "pyi",  "swift", "m",     "mm",
        "c",      "h",    "cpp", "cc",       "cxx",        "hpp",   "hh",   "cs",     "java", "kt",   "kts",   "scala", "groovy",
        "gradle", "go",   "rs",  "rb",       "php",        "lua",   "pl",   "r",      "dart", "sql",  "sh",    "bash",  "zsh",
        "fish",   "ps1",  "bat", "cmd",      "html",       "htm",   "css",  "scss",   "sass", "less", "xml",   "yaml",  "yml",
        "toml",   "ini",  "cfg", "conf",     "properties", "plist", "srt",  "vtt",    "ass",  "ssa",  "lrc",   "sub",
    });
    return set;
}

const QSet<QString>& ContentExtractor::imageExtensions()
{
    static const QSet<QString> set = extensionSet({"png", "jpg", "jpeg", "heic", "heif", "webp", "tiff", "tif", "bmp"});
    return set;
}
