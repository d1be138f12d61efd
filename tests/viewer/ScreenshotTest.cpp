// The host's screenshot run on a freshly made demo database, checked without a golden picture:
// the size of the host window and a few colours that only a working lookup paints.
#include <gtest/gtest.h>

#include <QDate>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs a program with offscreen Qt and no settings file (direct mode); its exit code, -1 when
// it hung or crashed.
int run(const QString& program, const QStringList& args, QString* errors) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("OKV_INI"), QStringLiteral("/nonexistent/OKV.ini"));
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    *errors = QString::fromLocal8Bit(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool inPanelGradient(const QColor& c) {
    // Between #C7D8ED and #E9F1FA (and the mirror's #E7F2FF), component by component.
    return c.red() >= 0xC7 && c.red() <= 0xE9 && c.green() >= 0xD8 && c.green() <= 0xF2 && c.blue() >= 0xED &&
           c.blue() <= 0xFF;
}

TEST(Screenshot, HostWindowShowsTheLookedUpDemoProduct) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString database = dir.filePath(QStringLiteral("demo.fdb"));
    const QString picture = dir.filePath(QStringLiteral("shot.png"));
    QString errors;
    ASSERT_EQ(run(QStringLiteral(TV_MAKEDEMODB_EXE),
                  {QStringLiteral("--out"), database, QStringLiteral("--end-date"),
                   QDate::currentDate().toString(Qt::ISODate)},
                  &errors),
              0)
        << errors.toStdString();
    ASSERT_EQ(run(QStringLiteral(TV_HOST_EXE),
                  {QStringLiteral("--plugins"), QStringLiteral(TV_PLUGIN_DIR), QStringLiteral("--database"),
                   database, QStringLiteral("--screenshot"), picture, QStringLiteral("--code"),
                   QStringLiteral("1001")},
                  &errors),
              0)
        << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("message"))) << "no box showed: " << errors.toStdString();

    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1024, 700));
    // Down the left edge of the plug-in's page: the panel's gradient, the styled titles, and the
    // latest movement's date cell, current, white on blue.
    int gradient = 0, title = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(20, y);
        gradient += inPanelGradient(c) ? 1 : 0;
        title += c == QColor(0x56, 0x7D, 0xB0) ? 1 : 0;
        blue += c == QColor(0x00, 0x00, 0xFF) ? 1 : 0;
    }
    EXPECT_GT(gradient, 30) << "the entry panel";
    EXPECT_GT(title, 5) << "the grid titles";
    EXPECT_GT(blue, 5) << "the current cell";
}

} // namespace
