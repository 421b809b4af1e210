#include "gui/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalSocket>

#include "app/desktop/instance_answers.h"
#include "platform/canonical_path.h"
#include "platform/error.h"
#include "platform/instance_rendezvous.h"
#include "texts/failure_text.h"

namespace gui {
namespace {

// A launch that finds the settings held waits this long for the answer: the running one answers
// as soon as its event loop turns, which a start-up or a box in progress may hold back a little.
constexpr int kAnswerWaitMs = 30000;
// A launch that meets a process closing down tries again, a few times at the most.
constexpr int kMostClaims = 3;

// The meeting point's name: one per settings file, the same for every spelling of its path.
std::string MeetingName(const std::string& settings) {
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(settings), QCryptographicHash::Sha256);
    return "bandeja-" + digest.toHex().left(32).toStdString();
}

}  // namespace

SingleInstance::SingleInstance(const std::string& configPath) : settings_(platform::CanonicalPath(configPath)) {
    for (int claim = 0; claim < kMostClaims; ++claim)
        if (Claim()) return;
    answeredElsewhere_ = NoAnswer();
}

bool SingleInstance::Claim() {
    try {
        // Held while this launch decides, so that two launches at once never both listen.
        platform::InstanceRendezvous rendezvous(MeetingName(settings_));
        const QString path = QString::fromStdString(rendezvous.SocketPath());
        QLocalSocket running;
        running.connectToServer(path);
        if (running.waitForConnected(kAnswerWaitMs)) {
            answeredElsewhere_ = Ask(running);
            return answeredElsewhere_.has_value();
        }
        // Nobody answers: what is there was left by a process that ended without closing it.
        rendezvous.ClearLeftSocket();
        if (!server_.listen(path)) throw platform::Error(server_.errorString().toStdString());
    } catch (const platform::Error& error) {
        app::TellUnchecked(settings_, texts::FailureText(error));
    }
    return true;
}

std::optional<int> SingleInstance::Ask(QLocalSocket& running) {
    running.write(app::kConfigureRequest);
    const QDeadlineTimer deadline(kAnswerWaitMs);
    while (!running.canReadLine() && running.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
    }
    const QByteArray answer = running.readLine();
    if (auto exitCode = app::TellAnswer(settings_, answer.toStdString())) return exitCode;
    if (running.state() == QLocalSocket::UnconnectedState && !deadline.hasExpired()) return std::nullopt;
    return NoAnswer();
}

int SingleInstance::NoAnswer() const { return app::TellNoAnswer(settings_); }

void SingleInstance::Serve(std::function<bool()> configure) {
    configure_ = std::move(configure);
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
        while (QLocalSocket* later = server_.nextPendingConnection()) Answer(later);
    });
}

void SingleInstance::Answer(QLocalSocket* later) {
    QObject::connect(later, &QLocalSocket::disconnected, later, &QObject::deleteLater);
    auto reply = [this, later] {
        if (!later->canReadLine()) return;
        if (later->readLine() == app::kConfigureRequest)
            later->write(configure_() ? app::kWindowShownAnswer : app::kWindowNotShownAnswer);
        later->disconnectFromServer();
    };
    QObject::connect(later, &QLocalSocket::readyRead, later, reply);
    reply();  // the request may have come with the connection
}

}  // namespace gui
