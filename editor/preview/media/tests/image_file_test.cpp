/*
 * Checks which paths the image file functions read and how they apply the image readers'
 * allocation limit. The fixture gives each test its own temporary directory, where pictures are
 * written as needed. One test runs opening, size probing and full reading over the same table of
 * paths, so the three must agree on each. The other changes the process-wide limit and compares
 * sizes on both sides of it.
 */
#include "preview/media/image_file.h"

#include "media_test_support.h"

#include "utils/scope/scope_guard.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Ple::Preview;

namespace {

class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaTesting::ensureTestApp();
        ASSERT_TRUE(dir.isValid());
    }

    QString picture(const QString& name, QSize size = QSize(8, 4))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(qRgb(10, 100, 200));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ImageFileTest, OnlyRegularFilesAreReadAndNothingIsWaitedOn)
{
    const QString good = picture("good.png");
    const QString fifo = dir.filePath("fifo.png");
    // Nothing opens this FIFO for writing, so an ordinary blocking open for reading would hang the
    // test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.filePath("link.png");
    ASSERT_EQ(::symlink(QFile::encodeName(good).constData(), QFile::encodeName(link).constData()), 0);
    const QString fifoLink = dir.filePath("fifo-link.png");
    ASSERT_EQ(::symlink(QFile::encodeName(fifo).constData(), QFile::encodeName(fifoLink).constData()), 0);
    // A JPEG picture named like a PNG one: its content decides.
    const QString mislabelled = dir.filePath("really.png");
    QImage jpeg(8, 4, QImage::Format_RGB32);
    jpeg.fill(Qt::gray);
    ASSERT_TRUE(jpeg.save(mislabelled, "JPG"));

    const struct {
        QString path;
        bool read;
    } cases[] = {
        {good, true},      {link, true},           {mislabelled, true},   {fifo, false},
        {fifoLink, false}, {dir.path(), false},    {"/dev/zero", false}, {dir.filePath("none.png"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(openRegularFile(c.path) != nullptr, c.read);
        EXPECT_EQ(imageFileSize(c.path), c.read ? QSize(8, 4) : QSize());
        const ImageFileRead read = readImageFile(c.path);
        EXPECT_EQ(read.image.isNull(), !c.read);
        EXPECT_EQ(read.error.isEmpty(), c.read);
        // An unreadable path must report an error without passing for a picture over the limit.
        EXPECT_FALSE(read.tooLarge);
    }
}

TEST_F(ImageFileTest, PicturesBeyondTheReadersLimitAreRefusedFromTheirHeader)
{
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    // The limit is global to the process, so it is put back even when an assertion leaves the test
    // early.
    const auto restore = utils::onScopeExit([limit] { QImageReader::setAllocationLimit(limit); });
    EXPECT_EQ(maxImageBytes(), 1024 * 1024);
    // At four bytes a pixel, 512 × 512 takes exactly 1,048,576 bytes, the whole limit, and still
    // fits; one more column adds 2048 bytes and does not.
    EXPECT_TRUE(fitsImageLimit(QSize(512, 512)));
    EXPECT_FALSE(fitsImageLimit(QSize(513, 512)));
    EXPECT_TRUE(fitsImageLimit(QSize())) << "an unknown size is the readers' to judge";

    const ImageFileRead big = readImageFile(picture("big.png", QSize(1024, 1024)));
    EXPECT_TRUE(big.image.isNull());
    EXPECT_TRUE(big.tooLarge);
    EXPECT_EQ(big.error, "1024 × 1024 pixels take 4.0 MiB decoded, more than the preview's limit of 1.0 MiB");
    EXPECT_FALSE(readImageFile(picture("fits.png", QSize(512, 512))).image.isNull());

    QImageReader::setAllocationLimit(0);
    EXPECT_EQ(maxImageBytes(), 0);
    // This size would take 40,000,000,000 bytes, more than a 32-bit integer holds, and passes
    // because a limit of 0 turns the check off.
    EXPECT_TRUE(fitsImageLimit(QSize(100000, 100000))) << "no limit";
}
