#pragma once

#include "Updates/UpdateError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

// A release the update feed offers.
struct ReleaseInfo {
    // The downloadable package of a release.
    struct Package {
        QUrl url;
        std::int64_t size = 0;
        std::optional<QString> sha256;  // 64 hexadecimal digits, in the feed's letter case
        QList<QUrl> mirrors;

        // The addresses to try: https mirrors that may be fetched, then the main address when it
        // may be fetched; each address once, at its first place.
        QList<QUrl> candidates() const;

        bool operator==(const Package&) const = default;
    };

    QString version;  // normalized
    QUrl pageURL;
    QString notes;
    std::optional<Package> package;

    bool operator==(const ReleaseInfo&) const = default;

    // The file name ending of the package asset: a gzip-compressed tar archive holding the
    // application bundle.
    static inline const QString packageSuffix = QStringLiteral(".tar.gz");
    // The preferred package name begins with this.
    static inline const QString packagePrefix = QStringLiteral("Tovrane-");

    // Reads a feed document. Malformed JSON, a missing required key or a value of the wrong type
    // fail with the decoder's message; a release page or a chosen package that may not be used
    // fails with UpdateError::invalidResponse.
    static UpdateResult<ReleaseInfo> parse(const QByteArray& body, bool requiresDigest);
};
