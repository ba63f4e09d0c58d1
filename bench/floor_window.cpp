// The floors for the start-up figures, started and measured exactly like Velkora:
//
//   velkora_floor_window          the least a Qt program does to show a main window of the same
//                                 size (no text, no style sheet, no menu);
//   velkora_floor_window --text   the skinned Qt window with Chinese menus: what any main window of
//                                 this program pays at least. The Chinese locale with Qt's own
//                                 Chinese translation (qtbase_zh_CN), the CJK font, the carried skin
//                                 on the application, a menu bar in the window with the program's
//                                 four Chinese menus (one item each) and one line of Chinese text.
//                                 Everything else is Qt's default (the accessibility bridge
//                                 included, which looks for the session bus as the first widget
//                                 gets a caption).

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QTranslator>

#include <cstring>

#include "resources/CarriedFiles.h"

int main(int argc, char** argv)
{
    const bool withText = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    int qtArgc = argc > 0 ? 1 : 0;
    // The program's menu bar belongs to its window, as any window of the program has it.
    if (withText)
        QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(qtArgc, argv);
    if (withText) {
        const QLocale chinese(QLocale::Chinese, QLocale::China);
        QLocale::setDefault(chinese);
        QFont font = QApplication::font();
        font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"), font.family()});
        QApplication::setFont(font);
        auto* translator = new QTranslator(&app);
        if (translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(translator);
        const std::string_view skin = velkora::carriedSkin();
        app.setStyleSheet(QString::fromUtf8(skin.data(), static_cast<qsizetype>(skin.size())));
    }
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velkora floor"));
    window.resize(485, 487);
    if (withText) {
        for (const QString& title : {QStringLiteral("密保卡操作(&M)"), QStringLiteral("工具库(&G)"),
                                     QStringLiteral("软件设置(&A)"), QStringLiteral("帮助(&B)")})
            window.menuBar()->addMenu(title)->addAction(QStringLiteral("使用说明"));
        window.setCentralWidget(new QLabel(QStringLiteral("当前数据库中无密保卡！")));
    }
    window.show();
    return QApplication::exec();
}
