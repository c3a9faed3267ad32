/*
 * Drives a VoiceTranscriber from both sides: toggle() and stop() act as the user, while hear(),
 * fail() and release() on the fake act as the speech engine. A start is asynchronous, so most
 * cases let the event loop run until isStarting() turns false and only then look at the outcome.
 * They judge it by isListening(), errorMessage() and the fake's log of questions, whose order
 * matters. The last two cases put VoiceMicButton on top and check its symbol, tooltip, signals and
 * painted colour.
 */
#include "TestMain.h"

#include "FakeRecogniser.h"

#include "dictation/DictationText.h"
#include "dictation/VoiceMicButton.h"
#include "dictation/VoiceTranscriber.h"

#include "SectionFixture.h"
#include "ui/MacThemeV2.h"

#include <QDir>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Dictation's rules over a scripted recogniser: the order of its questions, every failure
// text, transcripts and the final result, and the microphone button.
class TestVoiceTranscriber : public QObject
{
    Q_OBJECT

private:
    struct Rig
    {
        // Borrowed: the transcriber owns the recogniser, so this pointer is good only as long as
        // voice lives.
        FakeRecogniser* fake;
        std::unique_ptr<VoiceTranscriber> voice;
    };

    static Rig rig()
    {
        auto owned = std::make_unique<FakeRecogniser>();
        // The address has to be taken before the move, which leaves owned empty. The fake itself
        // stays where it is, so the pointer remains valid inside the transcriber.
        FakeRecogniser* fake = owned.get();
        return {fake, std::make_unique<VoiceTranscriber>(std::move(owned))};
    }

    // True means only that the start has come to an end, whether it worked or was refused, so
    // callers still check isListening() or errorMessage(). It turns false when the start is still
    // pending after five seconds.
    static bool startAndWait(VoiceTranscriber& voice, VoiceTranscriber::TextHandler onText = {})
    {
        voice.toggle(std::move(onText));
        return QTest::qWaitFor([&] { return !voice.isStarting(); }, 5000);
    }

private slots:
    void startFailures_data()
    {
        QTest::addColumn<QString>("refuse");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("asked");
        // The questions in the order a start asks them. Each row expects this list cut off at the
        // question that was refused, so mid(0, 2) keeps the authorisation and microphone
        // questions.
        const QStringList all{u"authorisation"_s, u"microphone"_s, u"prepare"_s};
        QTest::newRow("speech recognition not authorised")
            << u"authorisation"_s << DictationText::needsSpeechPermission()
            << QStringList{u"authorisation"_s};
        QTest::newRow("microphone refused")
            << u"microphone"_s << DictationText::needsMicrophone() << all.mid(0, 2);
        QTest::newRow("model missing") << u"prepare"_s << DictationText::unavailable() << all;
        // The sample rate is not logged as a question. This row therefore expects the same three
        // entries as the missing model, and only the message tells the two apart.
        QTest::newRow("no input device") << u"sampleRate"_s << DictationText::noMicrophone() << all;
        QTest::newRow("microphone does not start")
            << u"start"_s << DictationText::microphoneFailed() << all + QStringList{u"start"_s};
    }

    void startFailures()
    {
        QFETCH(QString, refuse);
        QFETCH(QString, message);
        QFETCH(QStringList, asked);
        Rig r = rig();
        // Each row refuses one thing and leaves the rest willing, so the start gets as far as that
        // step and no further.
        r.fake->authorised = refuse != u"authorisation";
        r.fake->microphone = refuse != u"microphone";
        r.fake->available = refuse != u"prepare";
        // A rate of 0 is how the fake says that there is no input device.
        r.fake->sampleRate = refuse == u"sampleRate" ? 0 : 16000;
        r.fake->startsMicrophone = refuse != u"start";
        QSignalSpy listening(r.voice.get(), &VoiceTranscriber::listeningChanged);
        QVERIFY(startAndWait(*r.voice));
        QCOMPARE(r.voice->errorMessage(), std::optional<QString>(message));
        // The whole list is compared, which also proves that nothing more was asked after the
        // refusal.
        QCOMPARE(r.fake->asked, asked);
        QVERIFY(!r.voice->isListening());
        // A failed start must not announce itself even briefly: no change to listening and back is
        // signalled.
        QCOMPARE(listening.count(), 0);

        // The next attempt clears the message first, and works once nothing refuses.
        r.fake->authorised = r.fake->microphone = r.fake->available = r.fake->startsMicrophone =
            true;
        // A different rate from the first attempt, so the start is seen to work with more than
        // one.
        r.fake->sampleRate = 44100;
        QVERIFY(startAndWait(*r.voice));
        QCOMPARE(r.voice->errorMessage(), std::nullopt);
        QVERIFY(r.voice->isListening());
    }

    // A transcriber without a recogniser is allowed. Its start ends with a message in place of
    // listening, and a stop on it changes nothing.
    void noRecogniserIsUnavailable()
    {
        VoiceTranscriber voice(nullptr);
        QVERIFY(startAndWait(voice));
        QCOMPARE(voice.errorMessage(), std::optional<QString>(DictationText::unavailable()));
        QVERIFY(!voice.isListening());
        voice.stop();
        QVERIFY(!voice.isListening());
    }

    void transcriptsUntilTheFinalResult()
    {
        Rig r = rig();
        QStringList heard;
        QVERIFY(startAndWait(*r.voice, [&](const QString& text) { heard << text; }));
        QVERIFY(r.voice->isListening());
        r.fake->hear(u"send"_s);
        // An empty transcript is swallowed: three calls to hear() up to here and in the next line
        // leave two entries in heard, and listening goes on.
        r.fake->hear(QString());
        r.fake->hear(u"send the invoice"_s);
        QCOMPARE(heard, QStringList({u"send"_s, u"send the invoice"_s}));
        QVERIFY(r.voice->isListening());
        // The second argument marks the final result. Its text still reaches the handler, and then
        // the session closes by itself with no error.
        r.fake->hear(u"send the invoice to Acme"_s, true);
        QCOMPARE(heard.last(), u"send the invoice to Acme"_s);
        QVERIFY(!r.voice->isListening());
        QVERIFY(!r.fake->sessionOpen);
        QCOMPARE(r.voice->errorMessage(), std::nullopt);
        // Nothing of an ended dictation arrives any more.
        r.fake->hear(u"late words"_s);
        // The three are "send", "send the invoice" and the final sentence; the late words would
        // have been the fourth.
        QCOMPARE(heard.size(), 3);
    }

    void recognitionErrors_data()
    {
        // Whether the user gets a message. Listening ends for each code, but silence and
        // cancellation are ordinary ends and leave errorMessage() empty.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("told");
        QTest::newRow("no speech") << 1110 << false;
        QTest::newRow("request cancelled") << 301 << false;
        QTest::newRow("task cancelled") << 216 << false;
        QTest::newRow("audio failed") << int(SpeechRecogniser::audioFailed) << true;
        QTest::newRow("decoder failed") << int(SpeechRecogniser::decoderFailed) << true;
        // A code with no row of its own falls on the side that is told, so an unfamiliar failure
        // does not pass in silence.
        QTest::newRow("any other code") << 203 << true;
    }

    void recognitionErrors()
    {
        QFETCH(int, code);
        QFETCH(bool, told);
        Rig r = rig();
        QVERIFY(startAndWait(*r.voice));
        r.fake->fail(code);
        QVERIFY(!r.voice->isListening());
        QVERIFY(!r.fake->sessionOpen);
        QCOMPARE(r.voice->errorMessage(),
                 told ? std::optional<QString>(DictationText::hiccup()) : std::nullopt);
    }

    void stopWhileStartingCallsTheStartOff()
    {
        Rig r = rig();
        // Holds the answer back until release(), so the start stays half done for as long as the
        // case needs.
        r.fake->holdAuthorisation = true;
        r.voice->toggle({});
        QVERIFY(r.voice->isStarting());
        r.voice->stop();
        QVERIFY(!r.voice->isStarting());
        r.fake->release();
        // Gives the event loop one turn, so that work queued by the late answer has run before the
        // checks. Without it they could pass too early.
        QTest::qWait(0);
        QVERIFY(!r.voice->isListening());
        // Only the first question is there: the late permission did not carry the cancelled start
        // on to the microphone.
        QCOMPARE(r.fake->asked, QStringList{u"authorisation"_s});
        // Idle again: a stop changes nothing, and a new start works.
        r.voice->stop();
        r.fake->holdAuthorisation = false;
        QVERIFY(startAndWait(*r.voice));
        QVERIFY(r.voice->isListening());
    }

    void hintsAreReadAtEachStart()
    {
        Rig r = rig();
        r.voice->setContextualStrings({u"Acme"_s});
        QVERIFY(startAndWait(*r.voice));
        QCOMPARE(r.fake->hints, QStringList{u"Acme"_s});
        r.voice->setContextualStrings({u"Northwind"_s});
        // New strings do not reach a session that is already running. The fake sees them at the
        // next start, below.
        QCOMPARE(r.fake->hints, QStringList{u"Acme"_s});
        r.voice->stop();
        QVERIFY(startAndWait(*r.voice));
        QCOMPARE(r.fake->hints, QStringList{u"Northwind"_s});
    }

    void micButtonStartsAndStops()
    {
        Rig r = rig();
        r.fake->holdAuthorisation = true;
        QWidget host;
        // The host is declared after the rig, so it and its child button are destroyed before the
        // transcriber the button was given.
        auto* button = new VoiceMicButton(*r.voice, &host);
        host.show();
        QSignalSpy starts(button, &VoiceMicButton::startListeningRequested);
        QSignalSpy texts(button, &VoiceMicButton::textRecognised);
        // The hints go in before the transcriber asks anything.
        connect(button, &VoiceMicButton::startListeningRequested, r.fake,
                [&] { QVERIFY(r.fake->asked.isEmpty()); });
        QCOMPARE(button->symbol(), u"mic"_s);
        QCOMPARE(button->toolTip(), u"Speak to Wren"_s);

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(r.voice->isStarting());
        // A second press while the first is still starting does nothing.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(starts.count(), 1);
        QCOMPARE(r.fake->asked, QStringList{u"authorisation"_s});
        r.fake->release();
        QTRY_VERIFY(r.voice->isListening());
        // Still one: neither the ignored press nor the release made the transcriber ask again.
        QCOMPARE(r.fake->asked.count(u"authorisation"_s), 1);
        QCOMPARE(button->symbol(), u"mic.fill"_s);
        QCOMPARE(button->toolTip(), u"Stop listening"_s);

        r.fake->hear(u"plan my week"_s);
        QCOMPARE(texts.count(), 1);
        QCOMPARE(texts.first().first().toString(), u"plan my week"_s);

        // Pressed while listening: stops at once, with no start announced.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!r.voice->isListening());
        QCOMPARE(starts.count(), 1);
        QCOMPARE(button->symbol(), u"mic"_s);
        // The pulse is back at its resting size, not stopped halfway through a beat.
        QCOMPARE(button->pulseScale(), 1.0);
    }

    void micButtonScreenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void micButtonScreenshots()
    {
        QFETCH(bool, dark);
        // Two rigs, because each button shows the state of its own transcriber and the picture
        // needs one idle and one listening.
        Rig idle = rig();
        Rig listening = rig();
        QVERIFY(startAndWait(*listening.voice));
        QWidget host;
        host.setObjectName(u"micHost"_s);
        auto* row = new QHBoxLayout(&host);
        row->setContentsMargins(20, 20, 20, 20);
        row->setSpacing(20);
        row->addWidget(new VoiceMicButton(*idle.voice, &host));
        row->addWidget(new VoiceMicButton(*listening.voice, &host));
        paintAsWindow(host, dark ? ColorScheme::dark : ColorScheme::light);
        host.show();
        const QImage image = host.grab().toImage();
        // The pictures go beside the test program. mkpath() also succeeds when the folder exists,
        // so a second run simply writes over them.
        const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
        QDir().mkpath(folder);
        QVERIFY(image.save(
            QDir(folder).filePath(u"mic-button-"_s + (dark ? u"dark"_s : u"light"_s) + u".png"_s)));
        // The listening button is filled with the accent at its centre.
        auto* live = host.findChildren<VoiceMicButton*>().last();
        // The buttons were added idle first, so the last child is the listening one. Its geometry
        // is relative to the host, which is what the image shows. The sample is taken 8 above the
        // middle.
        const QPoint centre = live->geometry().center() + QPoint(0, -8);
        QCOMPARE(image.pixelColor(centre).rgb(), ThemeV2::accent().resolved(&host).rgb());
    }
};

WORKLOOM_TEST_MAIN(TestVoiceTranscriber)
#include "tst_voicetranscriber.moc"
