// The decoder helper started ahead of a picture: it decodes as a helper
// started for the picture would, under the same limits, and leaves nothing
// behind; when it is gone, a picture starts a helper of its own.
#include "PictureFixtures.h"
#include "pictures/DecoderStandby.h"
#include "platform/PlatformError.h"
#include "platform/gui/QtText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace quenz;
using namespace quenz::testing;

namespace {

// Several tests draw their picture at exactly this size and expect it back at this size, so they
// can compare the result with this constant.
constexpr QSize kCover(400, 300);

// Holds either a picture or an error text. After a failure the picture stays as constructed, so
// two failed decodes compare equal in every picture field.
struct Outcome {
    QString error; // empty: decoded
    Picture picture;
    QSize size() const { return {picture.width, picture.height}; }
};

// Turns a PlatformError into text, so that tests can compare failures as plain values; an
// exception of another type passes through. The standby is taken by non-const reference because a
// decode can change it: running out of time ends its helper.
Outcome decode(DecoderStandby& standby, const QString& path, const DecodeLimits& limits = {})
{
    Outcome outcome;
    try {
        outcome.picture = DecodePictureFileIsolated(PathFromQt(path), kCover, standby, limits);
    } catch (const PlatformError& error) {
        outcome.error = QtText(error.text());
    }
    return outcome;
}

// The yardstick for the standby: the same file and cover, but through the overload that is given
// no standby.
Outcome decodeCold(const QString& path)
{
    Outcome outcome;
    try {
        outcome.picture = DecodePictureFileIsolated(PathFromQt(path), kCover);
    } catch (const PlatformError& error) {
        outcome.error = QtText(error.text());
    }
    return outcome;
}

} // namespace

// Qt Test runs the slots in the order declared, on one object, so they share dir_. Each test makes
// its own DecoderStandby, so no helper carries over from one to the next.
class PictureStandbyTest : public QObject {
    Q_OBJECT

private slots:
    void decodesAsAHelperOfItsOwn_data();
    void decodesAsAHelperOfItsOwn();
    void limitsHoldForEveryPicture();
    void inheritsNoDescriptorOfOurs();
    void goneHelperIsReplacedByOneOfItsOwn();
    void leavesNoProcess();
    void diesWithTheWindow();

private:
    // Gives an empty path when the file cannot be opened or takes fewer bytes than given. Opening
    // for writing truncates, so a shorter picture under a name used before keeps no tail of the
    // old one.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

    QTemporaryDir dir_;
};

void PictureStandbyTest::decodesAsAHelperOfItsOwn_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("decodes");
    // Twice kCover each way, so the comparison of pixels also takes in what the decoder does to
    // fit a larger picture.
    const QImage picture = Quadrants(QSize(800, 600));
    QTest::newRow("png") << Encode(picture, "png") << true;
    QTest::newRow("tiff, a plugin loaded ahead") << Encode(picture, "tiff") << true;
    QTest::newRow("webp, a plugin loaded ahead") << Encode(picture, "webp") << true;
    QTest::newRow("gif, a plugin loaded ahead") << EncodeGif(picture) << true;
    QTest::newRow("no picture") << QByteArray("neither here nor there") << false;
    // At four bytes a pixel this would be 20000 * 20000 * 4 = 1.6 GB.
    QTest::newRow("claims 20000x20000") << PngClaiming(QSize(20000, 20000)) << false;
}

void PictureStandbyTest::decodesAsAHelperOfItsOwn()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, decodes);
    // The name has no suffix, so it gives no hint of the format.
    const QString path = write(QStringLiteral("picture"), bytes);
    DecoderStandby standby;
    standby.start();
    // Without this check a helper that never started could go unnoticed, as a picture can be
    // decoded without one.
    QVERIFY(standby.waiting());
    const qint64 helper = standby.processId();

    const Outcome cold = decodeCold(path);
    // Checked against the table first; otherwise two decodes failing alike would pass for
    // agreement.
    QCOMPARE(cold.error.isEmpty(), decodes);
    // Twice through the same helper: each picture gets a fresh decoder.
    for (int round = 0; round < 2; ++round) {
        const Outcome warm = decode(standby, path);
        QCOMPARE(warm.error, cold.error);
        QCOMPARE(warm.size(), cold.size());
        QCOMPARE(warm.picture.opaque, cold.picture.opaque);
        QVERIFY(warm.picture.pixels == cold.picture.pixels);
        QVERIFY(warm.picture.fullSize == cold.picture.fullSize);
        // The same id after each round shows that the helper was not replaced, even by a picture
        // it had to refuse.
        QCOMPARE(standby.processId(), helper);
    }
}

void PictureStandbyTest::limitsHoldForEveryPicture()
{
    const QString path = write(QStringLiteral("picture.png"), Encode(Quadrants(kCover), "png"));
    DecoderStandby standby;
    standby.start();
    DecodeLimits tight;
    tight.addressSpaceBytes = qint64{64} << 20; // less than a decoder already maps
    QCOMPARE(decode(standby, path, tight).error, QStringLiteral("Invalid stream format"));
    QVERIFY2(standby.waiting(), "a refused picture leaves the helper waiting");
    QCOMPARE(decode(standby, path).size(), kCover);

    // Out of time: the decoder and the helper end; the next picture starts afresh.
    DecodeLimits instant;
    // The time is up as soon as the decode begins. The error reads the same as for the memory
    // limit; only waiting() tells the two apart.
    instant.wallClock = std::chrono::milliseconds(0);
    QCOMPARE(decode(standby, path, instant).error, QStringLiteral("Invalid stream format"));
    QVERIFY(!standby.waiting());
    standby.start();
    QCOMPARE(decode(standby, path).size(), kCover);
}

void PictureStandbyTest::inheritsNoDescriptorOfOurs()
{
    const QString secret = write(QStringLiteral("secret"), "secret");
    // Opened before the helper starts, since only descriptors open at that moment could be passed
    // on.
    const int open = ::open(QFile::encodeName(secret).constData(), O_RDONLY); // no close-on-exec
    QVERIFY(open >= 0);
    DecoderStandby standby;
    standby.start();
    ::close(open);
    // Once it has served a picture it is past its start, and what it holds
    // is what it waits with.
    const QString path = write(QStringLiteral("picture.png"), Encode(Quadrants(kCover), "png"));
    QCOMPARE(decode(standby, path).size(), kCover);
    const QString fds = QStringLiteral("/proc/%1/fd").arg(standby.processId());
    // QDir counts links to pipes and sockets as system entries; without that filter such a
    // descriptor would be missing from the list.
    QStringList seen = QDir(fds).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    seen.sort();
    // An exact match, so any descriptor beyond the three standard ones fails, not just the secret
    // file.
    QCOMPARE(seen, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
}

void PictureStandbyTest::goneHelperIsReplacedByOneOfItsOwn()
{
    const QString path = write(QStringLiteral("picture.png"), Encode(Quadrants(kCover), "png"));
    DecoderStandby standby;
    standby.start();
    const auto helper = static_cast<pid_t>(standby.processId());
    ::kill(helper, SIGKILL);
    // The signal takes effect in its own time; decoding before the process is gone could still
    // meet a living helper.
    QVERIFY(ProcessGone(helper));

    QCOMPARE(decode(standby, path).size(), kCover);
    // The decode succeeded without a new start(), and it did not refill the standby either.
    QVERIFY(!standby.waiting());
}

void PictureStandbyTest::leavesNoProcess()
{
    const QString path = write(QStringLiteral("picture.png"), Encode(Quadrants(kCover), "png"));
    // Kept outside the block, because the id is needed after the standby has been destroyed.
    qint64 helper = 0;
    {
        DecoderStandby standby;
        standby.start();
        helper = standby.processId();
        QCOMPARE(decode(standby, path).size(), kCover);
    }
    QVERIFY(helper > 0);
    QVERIFY2(ProcessGone(int(helper)), "the helper outlived its owner");
}

void PictureStandbyTest::diesWithTheWindow()
{
    const QString pidFile = dir_.filePath(QStringLiteral("pid"));
    CheckHelperDiesWithTheWindow({QStringLiteral("--standby"), pidFile}, pidFile);
}

QTEST_MAIN(PictureStandbyTest)
#include "PictureStandbyTest.moc"
