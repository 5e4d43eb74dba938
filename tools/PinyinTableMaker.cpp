// Writes the C++ source of PinyinTable (src/Shared/PinyinTable.h): the reading of every code point
// of the Chinese ranges by Pinyin::transliteratedSyllable, as an index per code point into a list
// of the distinct readings, or `itself` for a character the transform leaves as it is. Run by the
// build: tovrane_pinyin_table_maker <output file>.
#include "Shared/PinyinTransliteration.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

constexpr unsigned itself = 0xFFFF;

// The ranges that Pinyin reads as Chinese.
constexpr Range ranges[] = {{0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0x20000, 0x2A6DF}};

std::string cString(const std::string& text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", unsigned(c));
            out += escaped;
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const bool available = Pinyin::canTransliterate();
    std::vector<std::string> readings{""};
    std::map<std::string, unsigned> indexes{{"", 0}};
    std::vector<std::vector<unsigned>> table;
    for (const Range& range : ranges) {
        std::vector<unsigned>& column = table.emplace_back();
        for (char32_t c = range.first; available && c <= range.last; ++c) {
            const QString character = QString::fromUcs4(&c, 1);
            const QString read = Pinyin::transliteratedSyllable(character);
            if (read == character) {
                column.push_back(itself);
                continue;
            }
            const QByteArray utf8 = read.toUtf8();
            const std::string reading(utf8.constData(), std::size_t(utf8.size()));
            const auto [at, added] = indexes.emplace(reading, unsigned(readings.size()));
            if (added) readings.push_back(reading);
            column.push_back(at->second);
        }
    }
    std::string text;
    std::vector<unsigned> offsets{0};
    for (const std::string& reading : readings) {
        text += reading;
        offsets.push_back(unsigned(text.size()));
    }
    if (readings.size() >= itself || text.size() > 0xFFFF) {
        std::fprintf(stderr, "too many readings for 16-bit indexes\n");
        return 1;
    }

    std::string out;
    out += "// Written by tools/PinyinTableMaker.cpp when the program is built; not to be edited.\n";
    out += "#include \"Shared/PinyinTable.h\"\n\n#include <cstddef>\n#include <cstdint>\n\nnamespace PinyinTable {\nnamespace "
           "{\n\n";
    out += "constexpr bool available = " + std::string(available ? "true" : "false") + ";\n";
    out += "constexpr std::uint16_t itself = " + std::to_string(itself) + ";\n";
    out += "constexpr char text[] = " + cString(text) + ";\n";
    out += "constexpr std::uint16_t offsets[] = {";
    for (std::size_t i = 0; i < offsets.size(); ++i)
        out += (i == 0 ? "\n    " : i % 16 ? "," : ",\n    ") + std::to_string(offsets[i]);
    out += "\n};\n";
    for (std::size_t r = 0; r < table.size(); ++r) {
        out += "constexpr std::uint16_t range" + std::to_string(r) + "[] = {0";  // never empty
        for (std::size_t i = 0; i < table[r].size(); ++i) out += (i % 24 ? "," : ",\n    ") + std::to_string(table[r][i]);
        out += "\n};\n";
    }
    out += "\nstruct Range {\n    char32_t first;\n    char32_t last;\n    const std::uint16_t* indexes;  // after a leading "
           "0\n};\n";
    out += "constexpr Range ranges[] = {\n";
    for (std::size_t r = 0; r < table.size(); ++r) {
        out += "    {" + std::to_string(unsigned(ranges[r].first)) + ", " + std::to_string(unsigned(ranges[r].last)) + ", range"
               + std::to_string(r) + " + 1},\n";
    }
    out += "};\n\n} // namespace\n\n";
    out += "std::optional<QString> reading(char32_t c)\n{\n"
           "    if (!available) return std::nullopt;\n"
           "    for (const Range& range : ranges) {\n"
           "        if (c < range.first || c > range.last) continue;\n"
           "        const std::uint16_t index = range.indexes[c - range.first];\n"
           "        if (index == itself) return QString::fromUcs4(&c, 1);\n"
           "        return QString::fromUtf8(text + offsets[index], qsizetype(offsets[index + 1] - offsets[index]));\n"
           "    }\n"
           "    return std::nullopt;\n}\n\n} // namespace PinyinTable\n";

    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out.data(), qint64(out.size())) != qint64(out.size()) || !file.commit()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
