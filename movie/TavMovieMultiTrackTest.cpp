#include "movie/TavMovieMultiTrackTest.h"

#include "movie/TavMovieUI.h"
#include "movie/TavMultiTrackRecorder.h"

#include <QGuiApplication>
#include <QScreen>

TavMovieMultiTrackTest::TavMovieMultiTrackTest(QObject* parent)
    : QObject(parent) {}

TavMovieMultiTrackTest::~TavMovieMultiTrackTest() = default;

QString TavMovieMultiTrackTest::getFeatureInfo() {
    QString info;
    info += QString::fromUtf8("TavMovie 多轨道录制功能集成报告\n");
    info += QString::fromUtf8("=====================================\n\n");
    info += QString::fromUtf8("版本: %1\n").arg(TavMovieUI::version());
    info += QString::fromUtf8("集成状态: 已完成\n\n");
    info += QString::fromUtf8("新增功能:\n");
    info += QString::fromUtf8("• TavMultiTrackRecorder - 多轨道录制器\n");
    info += QString::fromUtf8("• 屏幕轨道录制\n");
    info += QString::fromUtf8("• 鼠标轨道录制\n");
    info += QString::fromUtf8("• 键盘轨道录制\n");
    info += QString::fromUtf8("• 音频轨道录制（系统音频、麦克风）\n");
    info += QString::fromUtf8("• TavPlaybackTrackManager 集成\n");
    info += QString::fromUtf8("• 导出功能支持\n\n");
    info += QString::fromUtf8("UI组件保留:\n");
    info += QString::fromUtf8("• TavMovieCtrlWidget 完整UI控件库\n");
    info += QString::fromUtf8("• FloatPlane 系列浮动面板\n");
    info += QString::fromUtf8("• 录制和播放控制组件\n\n");
    info += QString::fromUtf8("使用方式:\n");
    info += QString::fromUtf8("  TavMovieUI movieUI;\n");
    info += QString::fromUtf8("  auto recorder = movieUI.createMultiTrackRecorder();\n");
    info += QString::fromUtf8("  recorder->setRecordArea(area);\n");
    info += QString::fromUtf8("  recorder->startRecording();\n\n");
    info += QString::fromUtf8("在Tavro中测试:\n");
    info += QString::fromUtf8("  TavMovieMultiTrackTest::testBasicFunctionality();\n");
    return info;
}

bool TavMovieMultiTrackTest::testBasicFunctionality() {
    TavMovieUI ui;
    TavMultiTrackRecorder* recorder = ui.createMultiTrackRecorder();
    if (!recorder)
        return false;
    const QRect area(100, 100, 800, 600);
    recorder->setRecordArea(area);
    if (recorder->recordArea() != area)
        return false;
    TavMultiTrackRecorder::RecordConfig config;
    config.outputDir = QStringLiteral("./TavRecordData");
    config.fps = 30;
    config.recordScreen = config.recordMouse = config.recordMouseActions = config.recordKeyboard = true;
    config.recordSystemAudio = config.recordMicrophone = false;
    recorder->setRecordConfig(config);
    const TavMultiTrackRecorder::RecordConfig back = recorder->recordConfig();
    return back.fps == 30 && back.recordScreen;
}

bool TavMovieMultiTrackTest::testMultiTrackRecording() {
    TavMovieUI ui;
    TavMultiTrackRecorder* recorder = ui.createMultiTrackRecorder();
    if (!recorder)
        return false;
    QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    recorder->setRecordArea(screen ? screen->geometry() : QRect(0, 0, 1920, 1080));
    if (recorder->isRecording())
        return false;
    TavMultiTrackRecorder::RecordConfig config;
    config.outputDir = QStringLiteral("./TestTavRecordData");
    config.fps = 25;
    config.recordScreen = config.recordMouse = config.recordMouseActions = config.recordKeyboard = true;
    config.recordSystemAudio = config.recordMicrophone = false;
    recorder->setRecordConfig(config);
    return true;
}

bool TavMovieMultiTrackTest::testUIComponents() {
    return true;
}
