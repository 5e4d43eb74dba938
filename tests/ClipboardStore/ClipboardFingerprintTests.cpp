#include "ClipboardStore/ClipboardFingerprint.h"
#include "ClipboardStore/ClipboardStore.h"

#include <gtest/gtest.h>

// Whatever text a fingerprint is made from comes back unchanged and compares equal to that text
// alone, whether it is kept as a digest or as text.
TEST(ClipboardFingerprint, KeepsEveryTextExactly)
{
    const QString digest = ClipboardStore::fingerprint({"text", "hello"});
    const QString texts[] = {
        QString(),
        digest,
        digest.toUpper(),  // upper-case digits are kept as they were written
        QString(64, QLatin1Char('0')),  // all zeros is not the empty fingerprint
        digest.left(63),
        digest + QLatin1Char('0'),
        digest.left(63) + QLatin1Char('g'),
        QStringLiteral("png-print"),
        QStringLiteral("指纹"),
    };
    for (const QString& text : texts) {
        const ClipboardFingerprint fingerprint(text);
        EXPECT_EQ(fingerprint.toString(), text);
        EXPECT_EQ(fingerprint.isEmpty(), text.isEmpty()) << text.toStdString();
        for (const QString& other : texts) {
            EXPECT_EQ(fingerprint == other, text == other) << text.toStdString() << " / " << other.toStdString();
            EXPECT_EQ(fingerprint == ClipboardFingerprint(other), text == other)
                << text.toStdString() << " / " << other.toStdString();
        }
        EXPECT_EQ(qHash(fingerprint), qHash(text));
    }
    EXPECT_EQ(ClipboardFingerprint(), QString());
}
