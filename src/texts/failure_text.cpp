/*
 * Turns a platform::Error into the sentence users read. SentenceOf uses the operation to choose
 * how the text is shaped around the error's path. Predicate uses the problem to say what is wrong,
 * adding the system's text when a code is set. FailureText joins the two according to the shape,
 * and FailureReason returns only the reason part. A Because problem recurses into the cause's own
 * FailureText, so nested errors read as one sentence.
 */
#include "texts/failure_text.h"

namespace texts {
namespace {

using platform::Error;
using platform::Operation;
using platform::Problem;

// How an operation's sentence is built around its name.
enum class Shape {
    Verb,     // "Não foi possível gravar P" + ": " + why
    Subject,  // "a trava P" + " " + what is wrong with it
    Whole,    // the sentence says it all
};

struct Sentence {
    Shape shape;
    std::string start;             // the sentence up to the reason
    bool feminine = false;         // of a subject
    std::string whenSystemFailed;  // a subject's predicate when the system refused
    std::string end;               // after the reason
    std::string separator = ": ";  // between a verb's start and the reason
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

Sentence Verb(std::string start, std::string separator = ": ") {
    return {Shape::Verb, std::move(start), false, "", "", std::move(separator)};
}

Sentence Subject(std::string start, bool feminine, std::string whenSystemFailed, std::string end = "") {
    // A subject's separator stays empty because FailureText always joins a subject and its reason
    // with one blank.
    return {Shape::Subject, std::move(start), feminine, std::move(whenSystemFailed), std::move(end), ""};
}

Sentence Whole(std::string text) { return {Shape::Whole, std::move(text), false, "", "", ""}; }

// Only the operation and the path choose the shape; Predicate or FailureReason reads the problem
// and the system code later.
Sentence SentenceOf(const Error& error) {
    const std::string& path = error.Path();
    auto cannot = [](const std::string& what) { return Verb("Não foi possível " + what); };
    switch (error.GetOperation()) {
        // An unclassified error keeps its own what() text as the whole sentence.
        case Operation::None: return Whole(error.what());
        case Operation::Read: return cannot("ler " + path);
        case Operation::OpenToRead: return Subject(Quoted(path), false, "não pode ser lido");
        case Operation::Write: return cannot("gravar " + path);
        case Operation::WriteToDisk: return cannot("gravar " + path + " no disco");
        case Operation::Create: return cannot("criar " + path);
        case Operation::CreateFolderIn: return cannot("criar uma pasta em " + path);
        case Operation::ReadFreeSpace: return cannot("ler o espaço livre de " + path);
        case Operation::Examine: return cannot("examinar " + path);
        case Operation::Delete: return cannot("apagar " + path);
        case Operation::ReserveWorkFolderIn: return cannot("reservar uma pasta de trabalho em " + path);
        case Operation::ReserveWorkFolder: return cannot("reservar a pasta de trabalho " + path);
        case Operation::UseFolder: return Subject("a pasta " + path, true, "não pôde ser usada");
        case Operation::UseEitherFolder: {
            const auto& arguments = error.Arguments();
            // The other folder is the last argument; without one, the sentence ends after the
            // first folder's reason.
            const std::string other = arguments.empty() ? "" : arguments.back();
            return Subject("a pasta " + path, true, "não pôde ser usada",
                           other.empty() ? "" : ", nem a pasta " + other + " serve");
        }
        case Operation::FindLocalAppData: return Whole("o usuário não tem pasta de dados locais (LocalAppData)");
        case Operation::CreateRunLock: return cannot("criar a trava de execução de " + path);
        case Operation::LockRun: return cannot("travar a execução de " + path);
        case Operation::UseLock: return Subject("a trava " + path, true, "não pôde ser usada");
        case Operation::OpenLock: return cannot("abrir a trava " + path);
        case Operation::Lock: return cannot("travar " + path);
        case Operation::ReadRegistry: return cannot("ler o registro em " + path);
        case Operation::WriteRegistry: return cannot("gravar o registro em " + path);
        case Operation::StoreRegistryKey: return Whole("O registro não pode guardar a chave " + path);
        case Operation::FindRegistryFolder:
            return Whole("Não há pasta para o registro: defina HOME ou FABRANO_REGISTRY");
        case Operation::WriteProfile: return Whole(platform::FormatMessage("Incapaz de gravar para %s", path));
        case Operation::UseSharedObject:
            return Subject("o objeto " + path, false, "não pôde ser usado", "; não foi usado");
        case Operation::UseSocket: return Subject(path, false, "não pôde ser usado");
        case Operation::WaitForMutex:
            return Subject(path.empty() ? "o mutex" : "o mutex " + path, false, "não pôde ser usado");
        // The event channel and the backup manager speak English, as their peers' texts do.
        case Operation::CreateMutex: return Verb("Could not create mutex " + path);
        case Operation::OpenMutex: return Verb("Could not open mutex " + path);
        case Operation::CreateEvent: return Verb("Could not create event" + (path.empty() ? "" : " " + path));
        case Operation::OpenEvent: return Verb("Could not open event " + path);
        case Operation::OpenSharedMemory: return Verb("Could not open shared memory " + path);
        case Operation::MapSharedMemory: return Verb("Could not map shared memory " + path);
        case Operation::StartProgram: return Verb("Cannot start " + path);
        case Operation::CreatePipe: return Verb("Cannot create a pipe");
        case Operation::ReadProgramOutput: return Verb("Cannot read the program's output");
        case Operation::SignalProgram: return Verb("Cannot signal the program's process group");
        case Operation::WatchConsole: return Verb("Cannot watch the console's events");
        // The start already ends with a full stop, so the reason follows after a blank instead of
        // ": ".
        case Operation::OpenSharedFile: return Verb("Cannot open file " + Quoted(path) + ".", " ");
        case Operation::Execute: return cannot("executar " + path);
        case Operation::Wait: return Whole("a espera foi interrompida por um sinal de término");
    }
    // Reached for an operation value outside the cases above, giving "Não foi possível usar " +
    // path.
    return cannot("usar " + path);
}

std::string FileTypeText(const std::string& type) {
    using platform::FileType;
    using platform::FileTypeName;
    // type is compared with the platform's own name for each kind; any other text reads as an
    // unknown type.
    if (type == FileTypeName(FileType::Folder)) return "pasta";
    if (type == FileTypeName(FileType::Fifo)) return "FIFO";
    if (type == FileTypeName(FileType::Socket)) return "socket";
    if (type == FileTypeName(FileType::CharacterDevice)) return "dispositivo de caracteres";
    if (type == FileTypeName(FileType::BlockDevice)) return "dispositivo de blocos";
    return "tipo desconhecido";
}

// What is wrong with the thing named, as said of it ("é um link simbólico"); feminine for a
// subject such as "a trava".
std::string Predicate(const Error& error, bool feminine) {
    // Gender ending for adjectives: "aberta" for a feminine subject such as "a trava", "aberto"
    // otherwise.
    const std::string a = feminine ? "a" : "o";
    const auto& arguments = error.Arguments();
    const std::string first = arguments.empty() ? "" : arguments.front();
    // Adds ": " and the system's text only when the error carries a nonzero code.
    auto withSystemText = [&error](std::string text) {
        return error.SystemCode() == 0 ? text : text + ": " + platform::SystemErrorText(error.SystemCode());
    };
    switch (error.GetProblem()) {
        // With no problem, the reason is the system's text alone, or empty when the code is 0, and
        // then a Verb sentence ends at its start.
        case Problem::None: return error.SystemCode() == 0 ? "" : platform::SystemErrorText(error.SystemCode());
        case Problem::IsLink: return "é um link simbólico";
        case Problem::OtherUsersLink: return "é um link simbólico de outro usuário";
        case Problem::PlantedLink: return first + " é um link de outro usuário numa pasta que todos podem gravar.";
        case Problem::NotPlainFile:
            return "não é um arquivo comum" + (first.empty() ? "" : " (" + FileTypeText(first) + ")");
        case Problem::NotFolder: return "não é uma pasta";
        case Problem::FolderInTheWay: return "há uma pasta com esse nome";
        case Problem::OtherUsersObject: return "é de outro usuário" + (first.empty() ? "" : " (" + first + ")");
        case Problem::OpenToOthers: return "está abert" + a + " a outros usuários";
        case Problem::OpenToOthersKept:
            return withSystemText("está abert" + a + " a outros usuários e não pôde ser trocad" + a);
        case Problem::NotReplaced:
            return withSystemText("não pôde ser trocad" + a + " por " + (feminine ? "uma privada" : "um privado"));
        case Problem::NotUsersSocket: return "não é um socket do usuário";
        case Problem::ReplaceableByOthers:
            return "está numa pasta (" + first + ") onde outros usuários podem trocá-l" + a;
        case Problem::HeldTooLong: return "ficou travad" + a + " por mais de " + first;
        case Problem::TooLarge:
            // The actual size comes from the first argument and the limit from the second:
            // arguments "5000" and "4096" give "tem 5000 bytes; o máximo é 4096".
            return "tem " + first + " bytes; o máximo é " + (arguments.size() > 1 ? arguments[1] : "");
        case Problem::SeveralNames: return "tem mais de um nome (" + first + " links)";
        case Problem::LinkOnThePath: return first + " é um link de outro usuário.";
        // The cause's full sentence becomes the reason, so a Write of /b caused by a Read of /a
        // reads "Não foi possível gravar /b: Não foi possível ler /a", followed by the cause's own
        // reason.
        case Problem::Because: return error.Cause() ? FailureText(*error.Cause()) : "";
    }
    return "";
}

}  // namespace

std::string FailureText(const Error& error) {
    const Sentence sentence = SentenceOf(error);
    switch (sentence.shape) {
        // A Whole ignores the problem and the code entirely.
        case Shape::Whole: return sentence.start;
        case Shape::Verb: {
            const std::string why = Predicate(error, false);
            // A Write of /b/X with no problem and a system code gives "Não foi possível gravar
            // /b/X: " plus the system's text; with code 0 it is just the start. The predicate is
            // always masculine here.
            return sentence.start + (why.empty() ? "" : sentence.separator + why) + sentence.end;
        }
        case Shape::Subject: break;
    }
    // A subject reads as start, blank, reason, end: UseLock on /t with OpenToOthers gives "a trava
    // /t está aberta a outros usuários".
    return sentence.start + " " + FailureReason(error) + sentence.end;
}

std::string FailureText(const std::exception& error) {
    // Only platform errors get the built sentence; every other exception shows its what() text.
    if (const auto* failure = dynamic_cast<const Error*>(&error)) return FailureText(*failure);
    return error.what();
}

std::string FailureReason(const Error& error) {
    const Sentence sentence = SentenceOf(error);
    if (sentence.shape == Shape::Whole) return sentence.start;
    // A subject with no classified problem uses its operation's own predicate, such as "não pôde
    // ser usada", so the text still reads as a sentence.
    if (sentence.shape == Shape::Subject && error.GetProblem() == Problem::None)
        return sentence.whenSystemFailed +
               (error.SystemCode() == 0 ? "" : ": " + platform::SystemErrorText(error.SystemCode()));
    // A Verb's reason is masculine here, as in FailureText, because Verb leaves feminine false.
    return Predicate(error, sentence.feminine);
}

}  // namespace texts
