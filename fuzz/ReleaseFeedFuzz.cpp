// The update feed as the updater reads it, and the release notes it carries: any bytes give a
// release or a failure without a crash, and a release that parses names only addresses that may
// be fetched, a package of a positive size and, where required, its digest.
#include "Shared/Localization.h"
#include "Updates/ReleaseInfo.h"
#include "Updates/ReleaseNotes.h"
#include "Updates/UpdateFeed.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

// The failures' texts are looked up in the interface language: settled once, without a host.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Localization::settle({QStringLiteral("zh-Hans")}, QString());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    // The first byte chooses whether a digest is required.
    const bool requiresDigest = (data[0] & 1) != 0;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const UpdateResult<ReleaseInfo> parsed = ReleaseInfo::parse(body, requiresDigest);
    if (const ReleaseInfo* release = parsed.value()) {
        if (release->package) {
            if (release->package->size < 1) std::abort();
            if (requiresDigest && !(release->package->sha256 && release->package->sha256->size() == 64)) std::abort();
            for (const QUrl& url : release->package->candidates())
                if (!UpdateFeed::isWebURL(url)) std::abort();
        }
        for (const bool chinese : {true, false}) {
            (void)ReleaseNotes::summary(release->notes, chinese);
            (void)ReleaseNotes::highlights(release->notes, chinese);
        }
    }
    // The notes of any feed, whether it parses or not.
    const QString notes = QString::fromUtf8(body);
    for (const bool chinese : {true, false}) {
        (void)ReleaseNotes::summary(notes, chinese);
        for (const ReleaseNotes::Highlight& h : ReleaseNotes::highlights(notes, chinese))
            if (h.text.size() > notes.size()) std::abort();
    }
    (void)ReleaseNotes::splitLanguages(notes);
    return 0;
}
