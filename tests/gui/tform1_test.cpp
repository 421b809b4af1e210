// The settings window on real widgets: layout, tab order, its handlers and the core behind them.

#include "gui/tform1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

#include "gui/program_icon.h"
#include "gui/tfcopy_progress_ib.h"
#include "gui_test_support.h"
#include "platform/files.h"

namespace gui_testing {
namespace {

// Fixture for the settings window. Each test builds its own form through Create; the helpers used
// below but not defined here (NewForm, Path, configPath, folder, WhenModal, AnswerNextMessageBox,
// PumpUntil, SetToolExitCode) come from DesktopFixture or its support header.
class SettingsWindow : public DesktopFixture {
protected:
    // Assigning a new form replaces any earlier one. The settings text is the stored config the
    // form starts from, so "" gives a form with no stored settings at all.
    void Create(const std::string& settings) { form = NewForm(settings); }
    // Reads the file from disk on every call, so each comparison sees what the form has written by
    // then.
    std::string Config() const { return testing_support::ReadFile(configPath); }
    void SetTime(int hour, int minute, int second) {
        // Stays 0 if the date cannot be encoded, which would pin the clock to that value instead.
        platform::DateTime value = 0;
        // Every tested time falls on 31 May 2004. The tray hint tests expect it as "31/05/2004",
        // with the seconds dropped: 17:20:03 shows as 17:20.
        platform::TryEncodeDateTime({2004, 5, 31, hour, minute, second, 0}, value);
        // The clock returns the same captured value on every read until a later SetTime replaces
        // it, so time does not move during a test.
        platform::SetClockForTesting([value] { return value; });
    }
    void LeaveBox(QLineEdit* box) {
        // A synthetic focus-out lets the box's leave handler run without real focus moving to
        // another widget.
        QFocusEvent leaving(QEvent::FocusOut, Qt::TabFocusReason);
        // sendEvent delivers at once, so the handler has finished when LeaveBox returns.
        QCoreApplication::sendEvent(box, &leaving);
    }

    // Owned by the fixture. It is destroyed with it, or earlier through reset, as in the restart
    // test.
    std::unique_ptr<gui::TForm1> form;
};

// Pairs a control's name with its expected geometry, so a failing check names the control.
struct Placement {
    const char* name;
    QRect bounds;
};

TEST_F(SettingsWindow, ControlsStandWhereTheWindowPutsThem) {
    Create("");
    EXPECT_EQ(form->windowTitle(), "Ferramenta de Backup 1.0");
    EXPECT_EQ(form->size(), QSize(446, 177));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowSystemMenuHint);

    // Bounds are x, y, width and height in the window. The widgets array below must list the same
    // controls in this order, because the loop pairs the two by index.
    const Placement placements[] = {
        {"SpeedButton1", {296, 11, 26, 23}}, {"SpeedButton2", {414, 61, 26, 23}}, {"EdHora", {56, 13, 49, 21}},
        {"EdBrok", {56, 37, 169, 21}},       {"Button1", {296, 144, 59, 25}},     {"Button2", {360, 144, 75, 25}},
        {"rbZIp", {149, 115, 41, 17}},       {"rbCab", {105, 115, 41, 17}},       {"CbBD", {272, 37, 169, 21}},
        {"EdDestino", {56, 62, 353, 21}},    {"edIntervalo", {240, 13, 49, 21}},  {"edHora1", {136, 13, 49, 21}},
        {"edArmazenar", {168, 85, 25, 21}},  {"Button3", {184, 144, 83, 25}}};
    QWidget* widgets[] = {form->SpeedButton1, form->SpeedButton2, form->EdHora,    form->EdBrok,      form->Button1,
                          form->Button2,      form->rbZIp,        form->rbCab,     form->CbBD,        form->EdDestino,
                          form->edIntervalo,  form->edHora1,      form->edArmazenar, form->Button3};
    // A failing control is named through the streamed name instead of an index.
    for (std::size_t i = 0; i < std::size(placements); ++i)
        EXPECT_EQ(widgets[i]->geometry(), placements[i].bounds) << placements[i].name;

    // Check boxes are as wide as their labels need, at least as designed; "Ativar", at the window's
    // right edge, grows to the left and keeps a margin there.
    const std::pair<QCheckBox*, QRect> checks[] = {{form->ckComp, {8, 113, 73, 17}},
                                                   {form->ckActv, {392, 9, 49, 17}},
                                                   {form->ckLogs, {8, 138, 133, 17}},
                                                   {form->ckVerb, {360, 112, 59, 17}}};
    // Check boxes may grow to fit their text. "Ativar" is {392, 9, 49, 17}: right() is 392+49-1 =
    // 440, so its right edge may reach 441. If its hint is 60 wide, it must stand at x 381 so that
    // x+width is exactly 441.
    for (const auto& [box, designed] : checks) {
        const std::string name = box->text().toStdString();
        EXPECT_EQ(box->y(), designed.y()) << name;
        EXPECT_EQ(box->height(), designed.height()) << name;
        EXPECT_GE(box->width(), std::max(designed.width(), box->sizeHint().width())) << name;
        EXPECT_LE(box->x() + box->width(), std::max(designed.right() + 1, 441)) << name;
        EXPECT_TRUE(box->x() == designed.x() || box->x() + box->width() == 441) << name;
    }
    // However wide the text makes it, "Compactar" must end before the rbCab radio button begins at
    // x 105.
    EXPECT_LE(form->ckComp->x() + form->ckComp->width(), form->rbCab->x());

    // Labels keep their place and are at least as wide as designed.
    const std::pair<QLabel*, QRect> labels[] = {
        {form->Label1, {12, 17, 37, 13}}, {form->Label2, {12, 41, 34, 13}},  {form->Label3, {236, 39, 18, 13}},
        {form->Label4, {12, 66, 39, 13}}, {form->Label6, {194, 17, 33, 13}}, {form->Label5, {114, 17, 15, 13}},
        {form->Label7, {12, 89, 150, 13}}};
    // Only the top-left corner is fixed. Width may exceed the design but never fall below the
    // label's size hint, so no text is clipped.
    for (const auto& [label, bounds] : labels) {
        EXPECT_EQ(label->pos(), bounds.topLeft()) << label->text().toStdString();
        EXPECT_GE(label->width(), bounds.width());
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }
    EXPECT_EQ(form->Label1->text(), QString::fromUtf8("Horário:"));
    EXPECT_EQ(form->Label5->text(), QString::fromUtf8("até"));
    EXPECT_EQ(form->Label7->text(), QString::fromUtf8("Número de copias a armazenar:"));
    EXPECT_EQ(form->SpeedButton1->toolTip(), "Reconfigurar Timer");
    EXPECT_EQ(form->EdDestino->toolTip(),
              QString::fromUtf8("Para copiar em mais de um destinho, separe os caminhos por \",\"(virgula)"));
    // Nine digits at most in the copy count box.
    EXPECT_EQ(form->edArmazenar->maxLength(), 9);
    EXPECT_EQ(form->CbBD->count(), 2);
    EXPECT_EQ(form->CbBD->itemText(1), "VENDARIS");
    EXPECT_TRUE(form->CbBD->isEditable());
    // The schedule timer ticks every 5000 ms. The scheduled-slot test below ticks again five
    // seconds later for that reason.
    EXPECT_EQ(form->Timer1.interval(), 5000);
}

// The controls keep their own names as object names: tests and tools find them by name.
TEST_F(SettingsWindow, ControlsAreFoundByTheirNames) {
    Create("");
    // findChild matches on objectName, so renaming a control's object breaks this lookup.
    EXPECT_EQ(form->findChild<QLineEdit*>("EdHora"), form->EdHora);
    EXPECT_EQ(form->findChild<QLineEdit*>("edArmazenar"), form->edArmazenar);
    EXPECT_EQ(form->findChild<QComboBox*>("CbBD"), form->CbBD);
    EXPECT_EQ(form->findChild<QRadioButton*>("rbCab"), form->rbCab);
    EXPECT_EQ(form->findChild<QPushButton*>("Button2"), form->Button2);
    EXPECT_EQ(form->findChild<QToolButton*>("SpeedButton1"), form->SpeedButton1);
    // The menu's actions are its children, so they are looked up on PopupMenu1 rather than on the
    // form.
    EXPECT_EQ(form->PopupMenu1->findChild<QAction*>("Sair1"), form->Sair1);
    EXPECT_EQ(form->PopupMenu1->findChild<QAction*>("Historico1"), form->Historico1);
}

TEST_F(SettingsWindow, TabGoesThroughTheControlsInTheirOrder) {
    Create("");
    // The expected Tab order. Each entry must be a direct child of the form for the walk below to
    // match it.
    QWidget* order[] = {form->EdHora, form->edHora1, form->edIntervalo, form->ckActv, form->EdBrok, form->CbBD,
                        form->EdDestino, form->ckComp, form->ckVerb, form->ckLogs, form->Button1, form->Button2,
                        form->rbZIp, form->rbCab, form->edArmazenar, form->Button3};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        // The walk skips every widget whose parent is not the form, which covers CbBD's own line
        // edit. A control nested in another widget would be skipped the same way.
        QWidget* next = order[i - 1]->nextInFocusChain();
        // An editable combo box's own line edit follows the box in the chain.
        while (next->parentWidget() != form.get()) next = next->nextInFocusChain();
        EXPECT_EQ(next, order[i]) << i;
    }
}

TEST_F(SettingsWindow, StartsHiddenWithTheStoredSettingsAndTheScheduleOn) {
    // One KEY=VALUE per line. With these values the test expects the schedule on, ckComp and rbCab
    // checked and the logs box shown.
    Create("BACKOK=1\nBACKTIME=08:00\nBACKTIME_F=18:00\nINTERVALO=02:00\nPACKBSE=1\nPACKCAB=1\nARMAZENAR=3\n");
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->EdHora->text(), "08:00");
    EXPECT_EQ(form->edHora1->text(), "18:00");
    EXPECT_EQ(form->edArmazenar->text(), "3");
    EXPECT_TRUE(form->ckComp->isChecked());
    EXPECT_TRUE(form->rbCab->isChecked());
    EXPECT_FALSE(form->rbZIp->isChecked());
    // The logs box shows because ckComp came up checked, as the Compactar test below exercises.
    EXPECT_TRUE(form->LogsVisible());
    EXPECT_TRUE(form->Timer1.isActive());
}

TEST_F(SettingsWindow, ConfigurarShowsTheWindowCentredAndStopsTheSchedule) {
    // Only BACKOK is set: "Ativar" is on, so the schedule runs until Configurar stops it.
    Create("BACKOK=1\n");
    form->Configurar1->trigger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->Timer1.isActive());
    const QRect work = QApplication::primaryScreen()->availableGeometry();
    // A tolerance of one pixel allows for rounding when the window and the work area differ in
    // size by an odd number.
    EXPECT_LE(std::abs(form->frameGeometry().center().x() - work.center().x()), 1);
    EXPECT_LE(std::abs(form->frameGeometry().center().y() - work.center().y()), 1);
    // The window hides and the timer restarts without anything being saved.
    form->Button2->click();  // "Cancelar" with "Ativar": reload, schedule on, window hidden
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->Timer1.isActive());
}

TEST_F(SettingsWindow, SalvarWritesConfigAndRestartsTheSchedule) {
    Create("BACKOK=0\n");
    form->Configurar1->trigger();
    form->EdHora->setText("09:15");
    form->ckActv->setChecked(true);
    form->edArmazenar->setText("4");
    // Button1 is "Salvar". It hides the window and restarts the schedule because "Ativar" was
    // checked.
    form->Button1->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->Timer1.isActive());
    // Config rereads the file, so each find sees the saved text.
    EXPECT_NE(Config().find("BACKTIME=09:15"), std::string::npos);
    EXPECT_NE(Config().find("BACKOK=1"), std::string::npos);
    EXPECT_NE(Config().find("ARMAZENAR=4"), std::string::npos);
}

// An empty copy box keeps one copy; pasted text that is no number is said, and nothing is written.
TEST_F(SettingsWindow, SalvarTakesAnEmptyCopyCountAsOneAndRefusesOtherText) {
    Create("");
    form->Configurar1->trigger();
    // An empty box is saved as ARMAZENAR=1, and the box itself is rewritten to "1".
    form->edArmazenar->setText("");
    form->Button1->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_NE(Config().find("ARMAZENAR=1\n"), std::string::npos);
    EXPECT_EQ(form->edArmazenar->text(), "1");

    form->Configurar1->trigger();
    // Text that is not a whole number is refused: the window stays open and the file is unchanged.
    form->edArmazenar->setText("3x");
    // A byte-for-byte snapshot, compared after the refusal.
    const std::string before = Config();
    std::string shown;
    AnswerNextMessageBox(&shown);
    form->Button1->click();
    // The box may come after click returns, so events are pumped until its text is captured.
    ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, "'3x' não é um valor inteiro válido");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Config(), before);
}

// A count config.ini holds is shown and saved whole: a cut one would prune good backups.
TEST_F(SettingsWindow, TheCopyCountShowsAndKeepsWhatIsStored) {
    // 120 has three digits, well inside the box's nine, and is both shown and saved unchanged.
    Create("ARMAZENAR=120\n");
    EXPECT_EQ(form->edArmazenar->text(), "120");
    form->Configurar1->trigger();
    form->Button1->click();
    EXPECT_NE(Config().find("ARMAZENAR=120\n"), std::string::npos);
}

TEST_F(SettingsWindow, ConfigurarDuringARunOpensNothing) {
    Create("BACKOK=1\n");
    // Makes the core report a run in progress without starting the tool.
    form->Core().SetBusyForTesting(true);
    std::string shown;
    AnswerNextMessageBox(&shown);
    form->Configurar1->trigger();
    ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, "EM PROCESSO DE BACKUP...");
    EXPECT_FALSE(form->isVisible());
    // The schedule stays on because the window was never opened.
    EXPECT_TRUE(form->Timer1.isActive());
}

TEST_F(SettingsWindow, CompactarShowsAndHidesTheLogsBoxKeepingItsCheck) {
    Create("");
    // Checked before the logs box is shown, so the test can see that hiding and showing leave the
    // check alone.
    form->ckLogs->setChecked(true);
    form->ckComp->click();
    EXPECT_TRUE(form->LogsVisible());
    form->ckComp->click();
    EXPECT_FALSE(form->LogsVisible());
    EXPECT_TRUE(form->ckLogs->isChecked());
}

TEST_F(SettingsWindow, KeyFiltersDiscardOtherCharacters) {
    Create("");
    form->EdHora->clear();
    // EdHora keeps digits and ':' only, so "1a2:3x" becomes "12:3". Backspace still edits.
    QTest::keyClicks(form->EdHora, "1a2:3x");
    EXPECT_EQ(form->EdHora->text(), "12:3");
    QTest::keyClick(form->EdHora, Qt::Key_Backspace);
    EXPECT_EQ(form->EdHora->text(), "12:");
    form->edArmazenar->clear();
    // edArmazenar keeps digits only, so ":1a5" becomes "15".
    QTest::keyClicks(form->edArmazenar, ":1a5");
    EXPECT_EQ(form->edArmazenar->text(), "15");
}

TEST_F(SettingsWindow, LeavingATimeBoxNormalisesItOrSaysItIsInvalid) {
    Create("");
    // A bare hour is completed: "8" becomes "08:00".
    form->edHora1->setText("8");
    LeaveBox(form->edHora1);
    EXPECT_EQ(form->edHora1->text(), "08:00");
    // "930" is refused with a message, and the text is left as typed rather than being rewritten.
    form->EdHora->setText("930");
    std::string shown;
    AnswerNextMessageBox(&shown);
    LeaveBox(form->EdHora);
    ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, "Hora digitada Inválida!");
    EXPECT_EQ(form->EdHora->text(), "930");
}

TEST_F(SettingsWindow, DestinationPickerStartsInTheFieldsFolderSpeaksPortugueseAndAppends) {
    Create("");
    form->EdDestino->clear();
    // Filled by each pick from the dialog it met, then compared after the first pick.
    QStringList texts;  // the dialog's title and buttons
    // Queues a handler for the next modal dialog. An empty chosen path cancels it, and startedIn
    // receives the folder the dialog opened in.
    auto pick = [&texts](const QString& chosen, QString* startedIn) {
        WhenModal([chosen, startedIn, &texts](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            *startedIn = dialog->directory().absolutePath() + "/";
            // The title and the three button and label texts, read before any answer so the cancel
            // case records them too.
            texts = QStringList{dialog->windowTitle(), dialog->labelText(QFileDialog::Accept),
                                dialog->labelText(QFileDialog::Reject), dialog->labelText(QFileDialog::FileName)}
                        .replaceInStrings("&", "");  // mnemonics come and go with the name box's text
            // Rejecting leaves the destination field as it was.
            if (chosen.isEmpty()) {
                dialog->reject();
                return;
            }
            // As a user types it: the folder, then the name in the name box.
            QFileInfo file(chosen);
            // The folder is set first and the bare name typed after it, so the dialog resolves the
            // name inside that folder.
            dialog->setDirectory(file.absolutePath());
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(file.fileName());
            // Accepts without pressing a button.
            static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
        });
    };
    QString startedIn;
    const QString first = QString::fromStdString(Path("copias/A.GBK"));
    // The field is empty here, so the picker must open in the program's folder.
    pick(first, &startedIn);
    form->SpeedButton2->click();
    EXPECT_EQ(startedIn.toStdString(), platform::ProgramFolder());
    // With an empty field, the chosen path becomes the whole text.
    EXPECT_EQ(form->EdDestino->text().toStdString(), (first).toStdString());
    EXPECT_EQ(texts.join("|").toStdString(), "Salvar como|Salvar|Cancelar|Nome do arquivo:");

    // With a path in the field, the picker starts in its folder.
    const QString second = QString::fromStdString(Path("B.GBK"));
    // B.GBK sits directly in the test folder. The dialog should open in copias/, the folder of the
    // path already in the field.
    pick(second, &startedIn);
    form->SpeedButton2->click();
    EXPECT_EQ(startedIn.toStdString(), Path("copias/"));
    // A second path is appended after a comma, not replacing the first.
    EXPECT_EQ(form->EdDestino->text().toStdString(), (first + "," + second).toStdString());

    // With a list, in the folder of its last path.
    pick("", &startedIn);
    form->SpeedButton2->click();
    EXPECT_EQ(startedIn.toStdString(), folder.Path() + "/");
    EXPECT_EQ(form->EdDestino->text().toStdString(), (first + "," + second).toStdString());
}

// The box says "...informando os problemas na janela acima...": the failed run's progress window
// stays with gbak's lines until the box, below it, has been answered. Both show the program's icon.
TEST_F(SettingsWindow, AFailedVerboseRunKeepsItsLinesInViewUntilItsBoxIsAnswered) {
    // VERBOSE=1 makes the run show the progress window.
    Create("VERBOSE=1\nARMAZENAR=1\n");
    // The tool's exit code 2 makes the run fail, which brings up the failure box.
    SetToolExitCode(2);
    std::string shown;
    QStringList linesOnScreen;
    bool boxBelowTheWindow = false;
    bool icons = false;
    // The filter below lets this handler act only on message boxes, not on the progress window.
    WhenModal(
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            gui::TFCopyProgressIB* window = nullptr;
            // The last visible progress window among the top-level widgets is the one the box must
            // accompany.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* progress = dynamic_cast<gui::TFCopyProgressIB*>(top); progress && progress->isVisible())
                    window = progress;
            ASSERT_NE(window, nullptr) << "the box stands alone";
            // Lines are read while the box is still open, which proves the window kept them on
            // screen.
            if (window->isVisible())
                for (int row = 0; row < window->LMessages->count(); ++row) linesOnScreen << window->LMessages->item(row)->text();
            // The box's top must lie below the window's frame, so it does not cover the lines.
            boxBelowTheWindow = box->y() > window->frameGeometry().bottom();
            const QIcon program = QApplication::windowIcon();
            // Equal cacheKeys mean the window and the box share the application's icon, and that
            // icon must offer the same sizes as ProgramIcon.
            icons = program.availableSizes() == gui::ProgramIcon().availableSizes() &&
                    window->windowIcon().cacheKey() == program.cacheKey() && box->windowIcon().cacheKey() == program.cacheKey();
            shown = box->text().toStdString();
            box->button(QMessageBox::Ok)->click();
        },
        [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; });
    form->ExecutarAgora1->trigger();
    ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); }));
    // The box ends with a cause line naming gbak's exit code.
    EXPECT_EQ(shown, "Houve Falha na tentativa de restaurar a Base\nLigar para a Corvanta informando os problemas na "
                     "janela acima...\n\nCausa: o gbak terminou com o código 2");
    // Newest line first: the exit code, a blank line, then gbak's output in reverse.
    EXPECT_EQ(linesOnScreen, (QStringList{"2", "", "gbak:closing file", "gbak:readied database"}));
    EXPECT_TRUE(boxBelowTheWindow);
    EXPECT_TRUE(icons);
    EXPECT_TRUE(PumpUntil([] {
        // Returns false while any progress window exists, so PumpUntil fails if it was not
        // destroyed after the box.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (dynamic_cast<gui::TFCopyProgressIB*>(window)) return false;
        return true;
    })) << "the progress window outlived its box";
}

TEST_F(SettingsWindow, BoxesAreWideEnoughForTheirTitles) {
    Create("");
    // Stays 0 until the handler runs, which the PumpUntil below waits for.
    int width = 0;
    QString title;
    WhenModal([&](QWidget* modal) {
        width = modal->width();
        title = modal->windowTitle();
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });
    // SpeedButton1 gives a box with a short text, so its width depends on the title.
    form->SpeedButton1->click();  // "Timer reconfigurado com sucesso", a short text
    ASSERT_TRUE(PumpUntil([&] { return width > 0; }));
    // Title bars draw in bold here, so the measure uses a bold copy of the application font. The
    // added 100 pixels are the room the check below leaves for the icon and three buttons.
    QFont bold = QApplication::font();
    bold.setBold(true);
    EXPECT_EQ(title, "Ferramenta de Backup");
    // The title, and room for a title bar's icon and three buttons.
    EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(title) + 100);
}

TEST_F(SettingsWindow, TheTrayHintTellsTheLastResultAlsoAfterARestart) {
    Create("ARMAZENAR=1\n");
    // Before any run the hint is the bare program name.
    EXPECT_EQ(form->CoolTrayIcon1->toolTip(), "Ferramenta de Backup do Fabrano");
    // The run at 17:20:03 is shown as 17:20, with a dash and its outcome.
    SetTime(17, 20, 3);
    form->ExecutarAgora1->trigger();
    const QString succeeded = QString::fromUtf8("Ferramenta de Backup do Fabrano\nÚltimo backup: 31/05/2004 17:20 – concluído");
    EXPECT_EQ(form->CoolTrayIcon1->toolTip(), succeeded);

    // Destroys the form before a new one is built, so the hint after Create can only come from
    // what the first run left on disk.
    form.reset();  // the program ends and starts again
    Create("ARMAZENAR=1\n");
    EXPECT_EQ(form->CoolTrayIcon1->toolTip(), succeeded);

    // The failed run's hint carries the same cause text as the failure box.
    SetToolExitCode(2);
    SetTime(19, 20, 3);
    std::string shown;
    // Answers the failure box so the run can finish.
    AnswerNextMessageBox(&shown);
    form->ExecutarAgora1->trigger();
    EXPECT_EQ(form->CoolTrayIcon1->toolTip(),
              QString::fromUtf8("Ferramenta de Backup do Fabrano\nÚltimo backup: 31/05/2004 19:20 – falhou: o gbak "
                                "terminou com o código 2"));
}

// Index 3 is the separator, so "Sair" stands apart from the other four items.
TEST_F(SettingsWindow, TrayMenuHasItsFiveItems) {
    Create("");
    const auto items = form->PopupMenu1->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(), "Executar Agora");
    EXPECT_EQ(items[1]->text(), "Configurar");
    EXPECT_EQ(items[2]->text(), QString::fromUtf8("Histórico"));
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4]->text(), "Sair");
    EXPECT_EQ(form->CoolTrayIcon1->toolTip(), "Ferramenta de Backup do Fabrano");
    EXPECT_FALSE(form->CoolTrayIcon1->icon().availableSizes().isEmpty());
}

TEST_F(SettingsWindow, WithoutANotificationAreaAWindowOffersTheMenusCommands) {
    Create("");
    // The rest only holds where no tray can be shown.
    if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this display has a notification area";
    EXPECT_FALSE(form->ShowTrayIcon());
    QWidget* standIn = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == "Ferramenta de Backup do Fabrano") standIn = window;
    ASSERT_NE(standIn, nullptr);
    QPushButton* configure = nullptr;
    QPushButton* history = nullptr;
    for (auto* button : standIn->findChildren<QPushButton*>()) {
        if (button->text() == "Configurar") configure = button;
        if (button->text() == QString::fromUtf8("Histórico")) history = button;
    }
    ASSERT_NE(configure, nullptr);
    configure->click();
    EXPECT_TRUE(form->isVisible());
    ASSERT_NE(history, nullptr);
    history->click();
    // History() stays null until "Histórico" has been chosen once.
    ASSERT_NE(form->History(), nullptr);
    EXPECT_TRUE(form->History()->isVisible());
}

// The window says when it holds what is not saved; "Executar Agora" then says that it backs up with
// what is, and does.
TEST_F(SettingsWindow, UnsavedEditsAreShownAndARunUsesTheSavedSettings) {
    Create("ARMAZENAR=1\n");
    const QString title = QString::fromUtf8("Ferramenta de Backup 1.0");
    // Shown as a suffix to the normal title while the window differs from the saved settings.
    const QString unsaved = title + QString::fromUtf8(" – alterações não salvas");
    EXPECT_EQ(form->windowTitle(), title);
    form->Configurar1->trigger();
    form->EdDestino->setText(QString::fromStdString(Path("espelho/OUTRO.GBK")));
    form->ckComp->click();
    // Two edits, destination and compression, make the title report unsaved changes.
    EXPECT_EQ(form->windowTitle(), unsaved);
    std::string shown;
    AnswerNextMessageBox(&shown);
    // Button3 runs a backup at once. It tells the user that the saved settings are used, then
    // writes to the saved destination, not the typed one.
    form->Button3->click();
    ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, "Este backup usa as configurações salvas: as alterações desta janela ainda não foram salvas.");
    EXPECT_TRUE(platform::FileExists(Path("copias/BASE.GBK")));
    EXPECT_FALSE(platform::PathExists(Path("espelho/OUTRO.GBK")));
    // Undone by hand, the edits are gone: the window agrees with what is saved again.
    form->EdDestino->setText(QString::fromStdString(Path("copias/BASE.GBK")));
    form->ckComp->click();
    EXPECT_EQ(form->windowTitle(), title);
    form->ckVerb->click();
    EXPECT_EQ(form->windowTitle(), unsaved);
    // After Cancelar, ckVerb shows its saved state and the title drops the suffix.
    form->Button2->click();  // "Cancelar" puts the saved values back
    EXPECT_FALSE(form->ckVerb->isChecked());
    EXPECT_EQ(form->windowTitle(), title);
}

// "Salvar" tells first what cannot work; "Não" leaves the window open with nothing written, "Sim"
// saves all the same.
TEST_F(SettingsWindow, SalvarAsksBeforeSavingWhatCannotWork) {
    Create("ARMAZENAR=1\n");
    form->Configurar1->trigger();
    form->ckActv->setChecked(true);
    // An end earlier than the start in the same day can never fall inside the schedule, so Salvar
    // asks first.
    form->EdHora->setText("18:30");
    form->edHora1->setText("17:20");
    const std::string before = Config();
    // First No, which must leave the window open and the file untouched, then Yes, which saves.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        std::string asked;
        WhenModal(
            [&asked, answer](QWidget* modal) {
                auto* box = static_cast<QMessageBox*>(modal);
                asked = box->text().toStdString();
                box->button(answer)->click();
            },
            [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; });
        form->Button1->click();
        ASSERT_TRUE(PumpUntil([&] { return !asked.empty(); }));
        // The question quotes both times: end first, then start.
        EXPECT_EQ(asked,
                  "O horário final (17:20) é anterior ao inicial (18:30): o agendamento nunca fará um backup.\n\n"
                  "Salvar mesmo assim?");
        if (answer == QMessageBox::No) {
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(Config(), before);
        }
    }
    // After Yes the window hides, possibly after the box closes, so the test waits.
    ASSERT_TRUE(PumpUntil([this] { return !form->isVisible(); }));
    EXPECT_NE(Config().find("BACKTIME_F=17:20"), std::string::npos);
    EXPECT_TRUE(form->Timer1.isActive());
}

TEST_F(SettingsWindow, AScheduledTickRunsTheBackupOnceInItsSlot) {
    // Start and end are both 17:20, a slot of one minute.
    Create("BACKOK=1\nBACKTIME=17:20\nBACKTIME_F=17:20\nINTERVALO=02:00\n");
    SetTime(17, 20, 3);
    // Called directly instead of waiting for the timer, with the clock pinned inside the slot.
    form->Timer1Timer();
    EXPECT_NE(Config().find("LASTBACKLOOP=1"), std::string::npos);
    EXPECT_TRUE(form->Timer1.isActive());
    // Five seconds later, one timer interval, still in the same slot. LASTBACKLOOP=1 must still be
    // there.
    SetTime(17, 20, 8);
    form->Timer1Timer();
    EXPECT_NE(Config().find("LASTBACKLOOP=1"), std::string::npos);
}

TEST_F(SettingsWindow, SairEndsTheProgramEvenWithTheWindowOpen) {
    Create("");
    form->Configurar1->trigger();
    ASSERT_TRUE(form->isVisible());
    // Runs once the event loop has started, as a user's choice would.
    QTimer::singleShot(0, form.get(), [this] { form->Sair1->trigger(); });
    // A 30 s guard: if Sair never ends the loop, exec returns 99 and the check below fails instead
    // of hanging.
    QTimer::singleShot(30000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(SettingsWindow, SairDuringARunEndsTheProgramOnceTheRunIsRecorded) {
    Create("ARMAZENAR=1\n");
    // The fake gbak sleeps 2 s, then writes "b" to its last argument. The empty loop leaves that
    // argument in $last.
    testing_support::WriteFile(Path("fb/bin/gbak"), "#!/bin/sh\nsleep 2\nfor last; do :; done\necho b > \"$last\"\n");
    ::chmod(Path("fb/bin/gbak").c_str(), 0755);
    bool busyWhenAsked = false;
    bool salvarEnabledDuringRun = true;
    QTimer::singleShot(0, form.get(), [this] { form->ExecutarAgora1->trigger(); });
    // At 500 ms the tool is still asleep, so the run is in progress when Sair is chosen.
    QTimer::singleShot(500, form.get(), [this, &busyWhenAsked, &salvarEnabledDuringRun] {
        // The core must report busy mid-run, which is what makes Sair wait.
        busyWhenAsked = form->Core().Busy();
        // A save in the middle of the run would rename what the run is writing.
        salvarEnabledDuringRun = form->Button1->isEnabled() || form->Button2->isEnabled();
        // Sair mid-run must let the run finish and be recorded before exec returns.
        form->Sair1->trigger();
    });
    QTimer::singleShot(30000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(busyWhenAsked);
    EXPECT_FALSE(salvarEnabledDuringRun);
    // Re-enabled after the run, although the program is ending.
    EXPECT_TRUE(form->Button1->isEnabled());
    // The finished run was written before the program ended.
    EXPECT_NE(Config().find("LASTBACKLOOP=1"), std::string::npos);
}

TEST_F(SettingsWindow, ASignalDuringARunCancelsTheToolAndEndsTheProgram) {
    Create("ARMAZENAR=1\n");
    // The tool marks that it started, then sleeps 30 s, so the cancel arrives mid-run.
    testing_support::WriteFile(Path("fb/bin/gbak"), "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\nsleep 30\n"
                                                    "for last; do :; done\necho b > \"$last\"\n");
    ::chmod(Path("fb/bin/gbak").c_str(), 0755);
    std::vector<std::string> shown;
    // Collects every box shown. An empty list means no box appeared.
    AnswerEveryMessageBox(&shown);
    QTimer::singleShot(0, form.get(), [this] { form->ExecutarAgora1->trigger(); });
    // The signal comes while the tool runs.
    When([this] { return platform::FileExists(Path("fb/bin/started")); }, [this] { form->EndOnSignal(); });
    // 90 s is well beyond the tool's 30 s sleep, so a return of 99 means the program never ended.
    QTimer::singleShot(90000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // A cancelled run writes no LASTBACKLOOP.
    EXPECT_EQ(Config().find("LASTBACKLOOP"), std::string::npos);  // nothing recorded half done
    // A cancel is no failure: no box blames anybody, and the hint says what happened.
    EXPECT_TRUE(shown.empty()) << shown.front();
    // The hint ends with "cancelado" rather than a failure.
    EXPECT_TRUE(form->CoolTrayIcon1->toolTip().endsWith(QString::fromUtf8("– cancelado"))) << form->CoolTrayIcon1->toolTip().toStdString();
}

}  // namespace
}  // namespace gui_testing
