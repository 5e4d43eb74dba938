#pragma once

#include <QSet>
#include <QString>

#include <array>
#include <compare>
#include <optional>

// A kind of file that a search can be narrowed to.
class FileSearchKind {
public:
    enum Case { any, folders, documents, pdf, images, video, audio, archives, code };

    constexpr FileSearchKind(Case c = any) : m_case(c) { }
    static constexpr std::array<Case, 9> allCases{any, folders, documents, pdf, images, video, audio, archives, code};

    Case value() const { return m_case; }
    bool operator==(const FileSearchKind&) const = default;
    auto operator<=>(const FileSearchKind&) const = default;

    QString rawValue() const;
    // Exact, case-sensitive.
    static std::optional<FileSearchKind> fromRawValue(const QString& raw);
    QString title() const;

    // Whether a file (never a folder) with this lower-case extension is of this kind; `any`
    // accepts every extension, `folders` none.
    bool acceptsExtension(const QString& lowerExtension) const;

    // The lower-case extensions, without the period, that make each kind. Built once, on first
    // use, from any thread.
    static const QSet<QString>& documentExtensions();
    static const QSet<QString>& imageExtensions();
    static const QSet<QString>& videoExtensions();
    static const QSet<QString>& audioExtensions();
    static const QSet<QString>& archiveExtensions();
    // The content extractor's text extensions that are not documents.
    static const QSet<QString>& codeExtensions();

    // The extension of the last component of `path`: what follows its last period, or empty.
    static QString pathExtension(const QString& path);

private:
    Case m_case;
};
