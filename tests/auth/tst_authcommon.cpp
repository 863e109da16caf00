// The small pieces that the sign-in pages and the account dialogs share.

#include "auth/TavAuth.h"
#include "auth/common/AccountTextRules.h"
#include "auth/common/AuthRequest.h"
#include "auth/common/AvatarImage.h"
#include "auth/common/LoadingIndicator.h"
#include "auth/common/SegmentedControl.h"
#include "auth/common/SocialLoginVerifier.h"
#include "auth/common/VerifyCodeLineEdit.h"
#include "network/TavNetwork.h"

#include "tests/auth/ScriptedService.h"
#include "tests/support/TavTestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCryptographicHash>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtEndian>

// Tests the shared helpers of the account pages, from pure functions up to widgets that need an
// event loop. The text rules, segment bands and code field take their cases from _data slots,
// which Qt Test runs before the slot of the same name. Remote pictures come from a ScriptedService
// inside the test. Whatever finishes later, such as a download or a slider animation, is awaited
// with the QTRY macros, whereas refusals and hidden widgets are checked at once.
class TestAuthCommon : public QObject {
    Q_OBJECT
private slots:
    void accountText_data();
    void accountText();
    void phoneNumber_data();
    void phoneNumber();
    void sixDigitCode_data();
    void sixDigitCode();

    void verifierAndChallenge();
    void postJsonForAnOwnerGoneUnderTheBox();
    void roundedPixmap();
    void loadRemoteImageRefusesOtherSchemes();
    void loadRemoteImageShowsThePicture();

    void spinnerTurnsAFullCircle();
    void segmentedControlSelection();
    void segmentBands_data();
    void segmentBands();
    void codeFieldPaste_data();
    void codeFieldPaste();
};

void TestAuthCommon::accountText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("valid");
    // The flags say which kinds of account are accepted: 0x02 admits e-mail and 0x04 phone. 0x3e
    // contains both bits.
    const int both = 0x3e, email = 0x02, phone = 0x04;
    QTest::newRow("e-mail") << "a.b+c@mail.example.com" << both << true;
    QTest::newRow("e-mail, one-letter end") << "a@example.c" << both << false;
    // In a regular expression, $ also matches before a final line break, so a rule ending in $
    // would let this through. The match has to reach the very end of the text.
    QTest::newRow("e-mail with a final line break") << "a@example.com\n" << both << false;
    QTest::newRow("e-mail with a leading space") << " a@example.com" << both << false;
    QTest::newRow("two at signs") << "a@b@example.com" << both << false;
    QTest::newRow("mobile number") << "13912345678" << both << true;
    QTest::newRow("mobile number with a final line break") << "13912345678\n" << both << false;
    QTest::newRow("ten digits") << "1391234567" << both << false;
    QTest::newRow("second digit 2") << "12912345678" << both << false;
    // These are Unicode digits but not ASCII ones, so a test such as QChar::isDigit() would
    // wrongly accept them.
    QTest::newRow("wide digits") << QString::fromUtf8("１３９１２３４５６７８") << both << false;
    QTest::newRow("e-mail, phone only") << "a@example.com" << phone << false;
    QTest::newRow("phone, e-mail only") << "13912345678" << email << false;
    QTest::newRow("phone, phone only") << "13912345678" << phone << true;
    // 0x38 is 0x3e without 0x02 and 0x04, so a well-formed address is refused because neither kind
    // is allowed.
    QTest::newRow("no kinds") << "a@example.com" << 0x38 << false;
    QTest::newRow("empty") << "" << both << false;
}

void TestAuthCommon::accountText() {
    QFETCH(QString, text);
    QFETCH(int, flags);
    QFETCH(bool, valid);
    QCOMPARE(isValidAccountText(text, flags), valid);
}

void TestAuthCommon::phoneNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("eleven digits") << "15000000000" << true;
    QTest::newRow("final line break") << "15000000000\n" << false;
    QTest::newRow("twelve digits") << "150000000000" << false;
    QTest::newRow("second digit 0") << "10000000000" << false;
    // The country code isn't stripped, although the eleven digits after +86 would pass by
    // themselves.
    QTest::newRow("plus sign") << "+8615000000000" << false;
    QTest::newRow("empty") << "" << false;
}

void TestAuthCommon::phoneNumber() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isValidPhoneNumber(text), valid);
}

void TestAuthCommon::sixDigitCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("ok");
    QTest::newRow("six digits") << "012345" << true;
    // Six zeros have the right form and are still refused, so length and digits alone don't
    // decide.
    QTest::newRow("six zeros") << "000000" << false;
    QTest::newRow("five digits") << "12345" << false;
    QTest::newRow("letters") << "12a456" << false;
}

void TestAuthCommon::sixDigitCode() {
    QFETCH(QString, code);
    QFETCH(bool, ok);
    QCOMPARE(isSixDigitCode(code), ok);
}

void TestAuthCommon::verifierAndChallenge() {
    const QPair<QString, QString> first = createSocialLoginVerifier();
    const QPair<QString, QString> second = createSocialLoginVerifier();
    QVERIFY(QRegularExpression("\\A[0-9a-f]{64}\\z").match(first.first).hasMatch());
    // The challenge encodes 40 bytes without padding: 39 bytes give 52 characters and the last
    // byte gives 2 more, 54 in all.
    QVERIFY(QRegularExpression("\\A[A-Za-z0-9_-]{54}\\z").match(first.second).hasMatch());
    QVERIFY(first.first != second.first);
    // The challenge is the verifier's digest followed by the time, little-endian.
    const QByteArray bytes = QByteArray::fromBase64(first.second.toLatin1(), QByteArray::Base64UrlEncoding);
    QCOMPARE(bytes.size(), 40);
    // The digest covers the 64 hexadecimal characters as text, not the 32 bytes they could be
    // decoded to.
    QCOMPARE(bytes.left(32), QCryptographicHash::hash(first.first.toUtf8(), QCryptographicHash::Sha256));
    // The time fills the last 8 bytes, after the 32 of the digest, in milliseconds since the
    // epoch.
    const qint64 when = qFromLittleEndian<qint64>(bytes.constData() + 32);
    QVERIFY(qAbs(when - QDateTime::currentMSecsSinceEpoch()) < 60000);
    // With the time passed in, the challenge depends on nothing else but the verifier, so equal
    // arguments give equal text.
    QCOMPARE(socialLoginChallenge("v", 1), socialLoginChallenge("v", 1));
    QVERIFY(socialLoginChallenge("v", 1) != socialLoginChallenge("v", 2));
}

void TestAuthCommon::postJsonForAnOwnerGoneUnderTheBox() {
    // An unregistered URL variable shows a box; in its event loop the form that asked goes away.
    TavNetwork::instance()->registerEndpoint(QStringLiteral("OwnerGoneUnderTheBox"),
                                             {QStringLiteral("{NOT_REGISTERED}/x"), false, {}});
    auto* owner = new QObject;
    QPointer<QObject> guard(owner);
    QTimer closer;
    // postJson() doesn't return while the box is open, so only a timer served by the box's own
    // event loop can act. It repeats because the box may not be up at the first tick.
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // The owner is deleted before the box closes, so postJson() resumes with an owner that
            // no longer exists. On a later tick the guard is null, and deleting null does nothing.
            delete guard.data();
            box->accept();
        }
    });
    closer.start(20);
    int answers = 0;
    TavTest::MessageLog log;
    // Both handlers add to the same counter, so an answer of either kind would show.
    TavNetworkReply* reply = postJson(
        owner, QStringLiteral("OwnerGoneUnderTheBox"), {}, [&](const QJsonObject&) { ++answers; },
        [&](const QString&) { ++answers; });
    closer.stop();
    QVERIFY(!guard);
    // The request is given up, and the caller gets null instead of a reply. Code that uses the
    // result must allow for that.
    QVERIFY(!reply);
    // Nobody is left to tell: neither handler runs on the turns that follow.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(answers, 0);
}

void TestAuthCommon::roundedPixmap() {
    QPixmap source(10, 30);
    source.fill(Qt::red);
    // The second argument is a radius: 2 * 20.4 = 40.8, rounded up to a side of 41.
    const QPixmap square = makeRoundedPixmap(source, 20.4, false);
    QCOMPARE(square.size(), QSize(41, 41));
    const QImage plain = square.toImage();
    // The source is 10 by 30, so red in opposite corners shows that it fills the square, with no
    // empty bands left at the sides.
    QCOMPARE(plain.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(plain.pixelColor(40, 40), QColor(Qt::red));
    const QImage round = makeRoundedPixmap(source, 20.4, true).toImage();
    QCOMPARE(round.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(round.pixelColor(20, 20), QColor(Qt::red));
    // A null picture gives a null picture back, even though a radius is given.
    QVERIFY(makeRoundedPixmap(QPixmap(), 10, true).isNull());
}

void TestAuthCommon::loadRemoteImageRefusesOtherSchemes() {
    QLabel label;
    QPixmap picture(8, 8);
    picture.fill(Qt::blue);
    label.setPixmap(picture);
    for (const char* url :
         {"file:///etc/hostname", "ftp://127.0.0.1/a.png", "data:image/png;base64,AAAA", ""}) {
        loadRemoteImage(&label, QString::fromLatin1(url), true);
        // A running download would be a child of the label, so having no children right after the
        // call means that no request was started.
        QVERIFY2(label.findChildren<QObject*>().isEmpty(), url);
    }
    QCOMPARE(label.pixmap(Qt::ReturnByValue).toImage().pixelColor(0, 0), QColor(Qt::blue));
    QVERIFY(isWebUrl(QUrl("https://example.com/a.png")));
    // The scheme is right but the host is empty, so checking the scheme alone isn't enough.
    QVERIFY(!isWebUrl(QUrl("https:///no-host")));
}

void TestAuthCommon::loadRemoteImageShowsThePicture() {
    ScriptedService service;
    // This format has no alpha channel, so the transparent corner found at the end can only come
    // from the rounding.
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer writes straight into png, which must be filled before it is handed to the service
    // below.
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    service.script("/avatar.png", ScriptedService::Reply::raw(png));
    service.script("/broken.png", ScriptedService::Reply::raw("not a picture"));

    QLabel label;
    label.setFixedSize(64, 64);
    QPixmap placeholder(8, 8);
    placeholder.fill(Qt::blue);
    label.setPixmap(placeholder);
    loadRemoteImage(&label, service.endpoint() + "/broken.png", true);
    // The reply leaves the label once it has been dealt with. Only then does the unchanged 8 by 8
    // placeholder prove that undecodable data is ignored.
    QTRY_VERIFY(label.findChildren<QNetworkReply*>().isEmpty());
    QCOMPARE(label.pixmap(Qt::ReturnByValue).size(), QSize(8, 8));

    loadRemoteImage(&label, service.endpoint() + "/avatar.png", true);
    // The target size comes from the label, not the picture: 16 by 16 is scaled up to 64 by 64.
    QTRY_COMPARE(label.pixmap(Qt::ReturnByValue).size(), QSize(64, 64));
    const QImage shown = label.pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(shown.pixelColor(32, 32), QColor(Qt::green));
    QCOMPARE(shown.pixelColor(0, 0).alpha(), 0);
    QTRY_VERIFY(label.findChildren<QNetworkReply*>().isEmpty());
}

void TestAuthCommon::spinnerTurnsAFullCircle() {
    LoadingIndicator spinner;
    QCOMPARE(spinner.size(), QSize(20, 20));
    spinner.advance();
    // A step is 5 degrees downwards, and 0 wraps to 355 so that the angle doesn't go negative.
    QCOMPARE(spinner.currentAngle(), 355);
    // One step is already done, so 71 more make 72, and 72 * 5 = 360 brings the angle back to 0.
    for (int i = 1; i < 72; ++i)
        spinner.advance();
    QCOMPARE(spinner.currentAngle(), 0);
    // Default size and pen: the circle runs through (2, 10) and (18, 10).
    spinner.setColor(Qt::black);
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Empty render flags leave out the window background, which would otherwise be painted over
    // the transparent image and spoil the alpha checks.
    spinner.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    QVERIFY(image.pixelColor(2, 10).alpha() > 100);
    // Pixel 17 covers x from 17 to 18 and mirrors pixel 2 about the centre at 10.
    QVERIFY(image.pixelColor(17, 10).alpha() > 100);
    QCOMPARE(image.pixelColor(10, 10).alpha(), 0);
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
}

void TestAuthCommon::segmentedControlSelection() {
    SegmentedControl control;
    // The spy is attached before any segment exists, so it would also see a signal sent while they
    // are added.
    QSignalSpy changed(&control, &SegmentedControl::currentIndexChanged);
    QCOMPARE(control.currentIndexValue(), -1);
    control.addSegment("One");
    // The first segment becomes current by itself, without a signal; -1 is left only for a control
    // with no segments.
    QCOMPARE(control.currentIndexValue(), 0);
    control.addSegment("Two");
    control.addSegment("Three");
    QCOMPARE(changed.count(), 0);

    // None of these three calls may signal: 5 and -1 are out of range and change nothing, and 0 is
    // already current.
    control.setCurrentIndex(5);
    control.setCurrentIndex(-1);
    control.setCurrentIndex(0);
    QCOMPARE(changed.count(), 0);

    control.setCurrentIndex(2); // hidden: no animation
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().value(0).toInt(), 2);
    QWidget* slider = control.findChild<QWidget*>("slider");
    const QList<QLabel*> labels = control.findChildren<QLabel*>("segmentLabel");
    // The slider must already be in place, since the change was made while the control was hidden.
    // The check after the click further down waits instead, because a visible control slides
    // there.
    QCOMPARE(slider->geometry().x(), labels[2]->geometry().x());
    QCOMPARE(labels[2]->property("selected").toBool(), true);
    QCOMPARE(labels[0]->property("selected").toBool(), false);

    control.show();
    QVERIFY(TavTest::waitForExposed(&control));
    QTest::mouseClick(labels[2], Qt::LeftButton); // the current one: nothing
    QCOMPARE(changed.count(), 1);
    QTest::mouseClick(labels[0], Qt::LeftButton);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(control.currentIndexValue(), 0);
    QTRY_COMPARE(slider->geometry().x(), labels[0]->geometry().x());
}

void TestAuthCommon::segmentBands_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("index");
    // Segments [0,100), [124,200), [224,300) in a control 330 wide: bands meet halfway across the gaps.
    QTest::newRow("first segment") << 50 << 0;
    QTest::newRow("gap, left half") << 111 << 0;
    // The gap runs from 100 to 124 and its middle is 112. That point belongs to the right-hand
    // segment, so 111 still gives 0.
    QTest::newRow("gap, right half") << 112 << 1;
    QTest::newRow("second segment") << 150 << 1;
    // The last segment ends at 300, but its band takes in the rest of the control, and an x past
    // the control's edge counts for it as well.
    QTest::newRow("beyond the last") << 320 << 2;
    QTest::newRow("past the control") << 400 << 2;
}

void TestAuthCommon::segmentBands() {
    QFETCH(int, x);
    QFETCH(int, index);
    // Each pair holds the start and end of a segment, not its start and width.
    const QList<QPair<int, int>> edges{{0, 100}, {124, 200}, {224, 300}};
    QCOMPARE(segmentBandIndex(edges, 330, x), index);
    // Without segments the answer is -1 for every x; a single segment takes every x, even 50,
    // which lies well past its end at 20.
    QCOMPARE(segmentBandIndex({}, 330, x), -1);
    QCOMPARE(segmentBandIndex({{10, 20}}, 330, x), 0);
}

void TestAuthCommon::codeFieldPaste_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // The dashes and the space are dropped first and the rest is cut to six digits, so 123456789
    // becomes 123456.
    QTest::newRow("nine digits among dashes") << "12-34 56-789"
                                              << ""
                                              << "123456";
    // A clipboard without digits must not wipe what has already been typed.
    QTest::newRow("no digits") << "code: none"
                               << "42"
                               << "42";
    // Pasting replaces the whole field. Inserting into 111111 would find no room, as the field is
    // already full.
    QTest::newRow("three digits replace") << "Your code 987"
                                          << "111111"
                                          << "987";
}

void TestAuthCommon::codeFieldPaste() {
    QFETCH(QString, clipboard);
    QFETCH(QString, before);
    QFETCH(QString, after);
    VerifyCodeLineEdit field;
    field.show();
    QVERIFY(TavTest::waitForExposed(&field));
    // The letters are typed after the digits to show that the field refuses them key by key, not
    // only when pasting.
    QTest::keyClicks(&field, before + "ab");
    QCOMPARE(field.text(), before);
    QApplication::clipboard()->setText(clipboard);
    // Pasting goes through the platform's key binding, the way a user does it, so the field's
    // handling of the shortcut is tested too.
    QTest::keySequence(&field, QKeySequence::Paste);
    QCOMPARE(field.text(), after);
}

QTEST_MAIN(TestAuthCommon)
#include "tst_authcommon.moc"
