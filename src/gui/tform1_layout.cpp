// The settings window's controls: place, size, text, hint, tab order and state at creation, and the
// binding of their events to the handlers.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>

#include "gui/tform1.h"

namespace gui {
namespace {

// Sets the control's geometry in its parent's coordinates and hands back the same pointer, so
// creating, placing and storing a control fit in one expression.
template <typename Control>
Control* Place(Control* control, int left, int top, int width, int height) {
    control->setGeometry(left, top, width, height);
    return control;
}

// Labels keep their place and grow to their text, so that no font cuts their last letters.
QLabel* NewLabel(QWidget* parent, const char* text, int left, int top, int width, int height) {
    auto* label = Place(new QLabel(QString::fromUtf8(text), parent), left, top, width, height);
    // Only the width may grow and the height stays as designed: a label designed 37 wide whose
    // text measures 41 in the running font ends 41 wide, with the same left edge.
    label->resize(std::max(width, label->sizeHint().width()), height);
    return label;
}

// A label whose neighbour stands right after it gets a smaller font rather than a hidden last letter.
void FitLabel(QLabel* label, int designedWidth, int maxWidth) {
    // Works on a copy of the font, lowering it one pixel at a time and setting it back on the
    // label so that sizeHint measures again. It stops at 9 pixels even if the text is still too
    // wide, and a font sized in points reports a pixel size of -1, so that font is never shrunk.
    QFont smaller = label->font();
    while (label->sizeHint().width() > maxWidth && smaller.pixelSize() > 9) {
        smaller.setPixelSize(smaller.pixelSize() - 1);
        label->setFont(smaller);
    }
    // The final width lies between the designed width and maxWidth: for Label7, designed 150 with
    // maxWidth 154, a hint of 152 gives 152, and a hint still 160 at 9 pixels gives 154.
    label->resize(std::max(designedWidth, std::min(label->sizeHint().width(), maxWidth)), label->height());
}

// A check box grows to its label too; one that would reach the window's edge grows to the left.
QCheckBox* NewCheckBox(QWidget* parent, const char* text, int left, int top, int width) {
    // kRightLimit is the rightmost x a box may reach. ckActv at 392 with width 49 ends at 441
    // exactly; if its text needed 60, the box would start at min(392, 441 - 60) = 381.
    constexpr int kRightLimit = 446 - 5;
    auto* box = Place(new QCheckBox(QString::fromUtf8(text), parent), left, top, width, 17);
    const int fitted = std::max(width, box->sizeHint().width());
    box->setGeometry(std::min(left, kRightLimit - fitted), top, fitted, 17);
    return box;
}

QLineEdit* NewEdit(QWidget* parent, const char* text, int left, int top, int width) {
    return Place(new QLineEdit(QString::fromUtf8(text), parent), left, top, width, 21);
}

// A 26 by 23 button that shows the style's standard icon. With no focus policy, a click leaves the
// keyboard focus where it was and Tab never stops on it.
QToolButton* NewSpeedButton(QWidget* parent, QStyle::StandardPixmap glyph, int left, int top) {
    auto* button = Place(new QToolButton(parent), left, top, 26, 23);
    button->setIcon(parent->style()->standardIcon(glyph));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

void TForm1::CreateControls() {
    Label1 = NewLabel(this, "Horário:", 12, 17, 37, 13);
    SpeedButton1 = NewSpeedButton(this, QStyle::SP_BrowserReload, 296, 11);
    SpeedButton1->setToolTip("Reconfigurar Timer");
    Label2 = NewLabel(this, "Broker:", 12, 41, 34, 13);
    Label3 = NewLabel(this, "BD:", 236, 39, 18, 13);
    Label4 = NewLabel(this, "Destino:", 12, 66, 39, 13);
    SpeedButton2 = NewSpeedButton(this, QStyle::SP_DirOpenIcon, 414, 61);
    SpeedButton2->setAutoRaise(true);
    Label6 = NewLabel(this, "a cada", 194, 17, 33, 13);
    Label5 = NewLabel(this, "até", 114, 17, 15, 13);
    Label7 = NewLabel(this, "Número de copias a armazenar:", 12, 89, 150, 13);
    FitLabel(Label7, 150, 168 - 12 - 2);  // edArmazenar starts at 168
    EdHora = NewEdit(this, "17:20", 56, 13, 49);
    EdBrok = NewEdit(this, "", 56, 37, 169);
    ckComp = NewCheckBox(this, "Compactar", 8, 113, 73);
    Button1 = Place(new QPushButton("Salvar", this), 296, 144, 59, 25);
    ckActv = NewCheckBox(this, "Ativar", 392, 9, 49);
    ckLogs = NewCheckBox(this, "Inclui LOGS e Counters", 8, 138, 133);
    ckLogs->hide();
    Button2 = Place(new QPushButton("Cancelar", this), 360, 144, 75, 25);
    ckVerb = NewCheckBox(this, "Verbose", 360, 112, 59);
    rbZIp = Place(new QRadioButton("Zip", this), 149, 115, 41, 17);
    // Zip starts chosen. Both radio buttons share this window as parent, so checking one unchecks
    // the other.
    rbZIp->setChecked(true);
    rbCab = Place(new QRadioButton("Cab", this), 105, 115, 41, 17);
    CbBD = Place(new QComboBox(this), 272, 37, 169, 21);
    CbBD->setEditable(true);
    CbBD->addItems({"CORVANTA", "VENDARIS"});
    // Cleared after the list is filled, so the editable box starts empty instead of showing the
    // first item.
    CbBD->setCurrentText("");
    EdDestino = NewEdit(this, "", 56, 62, 353);
    EdDestino->setToolTip(QString::fromUtf8("Para copiar em mais de um destinho, separe os caminhos por \",\"(virgula)"));
    edIntervalo = NewEdit(this, "02:00", 240, 13, 49);
    edHora1 = NewEdit(this, "17:20", 136, 13, 49);
    edArmazenar = NewEdit(this, "", 168, 85, 25);
    // Wide enough for any count config.ini may hold: a cut count would prune good backups.
    edArmazenar->setMaxLength(9);
    Button3 = Place(new QPushButton("Executar Agora", this), 184, 144, 83, 25);

    // The chain Tab follows, linked pair by pair: 16 controls need 15 calls. ckLogs stays in the
    // chain though hidden, and Tab passes over hidden widgets.
    QWidget* tabOrder[] = {EdHora, edHora1, edIntervalo, ckActv, EdBrok,  CbBD,  EdDestino,   ckComp,
                           ckVerb, ckLogs,  Button1,     Button2, rbZIp,  rbCab, edArmazenar, Button3};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
    // Events for these four edits pass first through this form's eventFilter.
    for (QLineEdit* box : {EdHora, edHora1, edIntervalo, edArmazenar}) box->installEventFilter(this);
}

void TForm1::NameControls() {
    const std::pair<QObject*, const char*> named[] = {
        {Label1, "Label1"},   {SpeedButton1, "SpeedButton1"}, {Label2, "Label2"},     {Label3, "Label3"},
        {Label4, "Label4"},   {SpeedButton2, "SpeedButton2"}, {Label6, "Label6"},     {Label5, "Label5"},
        {Label7, "Label7"},   {EdHora, "EdHora"},             {EdBrok, "EdBrok"},     {ckComp, "ckComp"},
        {Button1, "Button1"}, {ckActv, "ckActv"},             {ckLogs, "ckLogs"},     {Button2, "Button2"},
        {ckVerb, "ckVerb"},   {rbZIp, "rbZIp"},               {rbCab, "rbCab"},       {CbBD, "CbBD"},
        {EdDestino, "EdDestino"}, {edIntervalo, "edIntervalo"}, {edHora1, "edHora1"}, {edArmazenar, "edArmazenar"},
        {Button3, "Button3"}, {&Timer1, "Timer1"}};
    // Gives each control, the timer included, an object name equal to its member's name.
    for (const auto& [control, name] : named) control->setObjectName(name);
}

void TForm1::BindHandlers() {
    Bind(SpeedButton1, &QToolButton::clicked, &TForm1::SpeedButton1Click);
    Bind(SpeedButton2, &QToolButton::clicked, &TForm1::SpeedButton2Click);
    Bind(ckComp, &QCheckBox::clicked, &TForm1::ckCompClick);
    Bind(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    Bind(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    // This button and the tray menu's item reach the same handler.
    Bind(Button3, &QPushButton::clicked, &TForm1::ExecutarAgora1Click);
    connect(&Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    // Every edit may make the window differ from what is saved, or agree with it again.
    for (QLineEdit* box : {EdHora, edHora1, edIntervalo, EdBrok, EdDestino, edArmazenar})
        connect(box, &QLineEdit::textChanged, this, &TForm1::ShowWhetherSaved);
    // Unlike clicked, toggled also fires for changes made in code. Picking Cab unchecks Zip, so
    // ShowWhetherSaved runs once for each of the two buttons.
    for (QAbstractButton* choice : std::initializer_list<QAbstractButton*>{ckComp, ckActv, ckLogs, ckVerb, rbZIp, rbCab})
        connect(choice, &QAbstractButton::toggled, this, &TForm1::ShowWhetherSaved);
    // currentTextChanged covers typing in the editable box as well as picking an item from its
    // list.
    connect(CbBD, &QComboBox::currentTextChanged, this, &TForm1::ShowWhetherSaved);
}

}  // namespace gui
