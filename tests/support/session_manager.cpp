// A small X session manager for the tests: it speaks XSMP to the programs of
// a test's desktop as a desktop's session manager does, and is driven line by
// line on its standard input.
//
//   session_manager SOCKET
//
// It listens on the local socket SOCKET only (ICE's local transport; the path
// must not contain ':'), writes the cookies the programs need into the file
// that ICEAUTHORITY names, and says on standard output, one line each, what
// happens:
//
//   address NETWORK-ID            the value for SESSION_MANAGER, first of all
//   registered ID                 a program registered (a new client)
//   ready ID                      ...and answered the first save request, which
//                                 a session manager sends every new client
//   property ID NAME VALUE...     a program set a property
//   save-yourself ID TYPE SHUTDOWN INTERACT FAST
//                                 a save request was sent
//   interact-request ID DIALOG    a program asked to talk to its user (granted)
//   interact-done ID CANCEL       ...and is done; CANCEL 1: it cancels the logout
//   phase2-request ID / phase2 ID a program asked for / was sent the second phase
//   save-yourself-done ID SUCCESS a program answered a save request
//   all-saved                     every program has answered
//   save-complete ID / shutdown-cancelled ID / die ID
//                                 the message was sent to the program
//   closed ID REASON...           a program closed its connection as it ends
//   lost ID                       a program's connection broke off
//   error TEXT                    something went wrong
//
// Commands, one a line:
//
//   checkpoint      save the session, going on afterwards: SaveYourself with
//                   type Both, no shutdown, no interaction, not fast
//   logout [both]   save for the end of the session: SaveYourself with type
//                   Global (or Both), shutdown, interaction allowed, not fast
//   cancel          the logout is cancelled: ShutdownCancelled
//   die             the session ends: Die to every program
//   quit            end this session manager
//
// After a checkpoint it sends SaveComplete once every program has answered;
// after a logout it waits for cancel or die, as the desktop decides.

#include <X11/ICE/ICElib.h>
#include <X11/ICE/ICEutil.h>
#include <X11/SM/SMlib.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kCookieBytes = 16;
char kMagicCookie[] = "MIT-MAGIC-COOKIE-1";
char kIceProtocol[] = "ICE";
char kXsmpProtocol[] = "XSMP";

enum class SaveState { Idle, Saving, WaitingForPhase2, InPhase2, Done };

struct Client {
    SmsConn sms = nullptr;
    IceConn ice = nullptr;
    std::string id;           // empty until the program registers
    bool initialSave = false; // the save that follows registration
    SaveState save = SaveState::Idle;
    bool closing = false;
    std::string closeReason;
};

std::vector<std::unique_ptr<Client>> clients;
bool shutdownInProgress = false;
bool checkpointInProgress = false;
bool awaitingAnswers = false; // a save request has gone out, not all have answered
int nextClientNumber = 1;

void Say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string Name(const Client& client) {
    return client.id.empty() ? std::string("(unregistered)") : client.id;
}

Client* Find(SmPointer data) {
    auto* wanted = static_cast<Client*>(data);
    for (const auto& client : clients) {
        if (client.get() == wanted) {
            return client.get();
        }
    }
    return nullptr;
}

// Printable: a property's bytes with anything else than printable ASCII as
// \xNN, so one value stays on one line.
std::string Printable(const SmPropValue& value) {
    std::string text;
    const auto* bytes = static_cast<const unsigned char*>(value.value);
    for (int i = 0; i < value.length; ++i) {
        const unsigned char byte = bytes[i];
        if (byte > ' ' && byte < 0x7f && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        }
    }
    return text;
}

void SendSaveYourself(Client& client, int type, bool shutdown, int interact, bool fast) {
    client.save = SaveState::Saving;
    SmsSaveYourself(client.sms, type, shutdown ? True : False, interact, fast ? True : False);
    std::ostringstream line;
    line << "save-yourself " << Name(client) << ' '
         << (type == SmSaveGlobal  ? "global"
             : type == SmSaveLocal ? "local"
                                   : "both")
         << ' ' << shutdown << ' '
         << (interact == SmInteractStyleNone     ? "none"
             : interact == SmInteractStyleErrors ? "errors"
                                                 : "any")
         << ' ' << fast;
    Say(line.str());
}

// Every program still in the save has asked for the second phase: they get it.
void StartPhase2IfDue() {
    bool anySaving = false;
    bool anyWaiting = false;
    for (const auto& client : clients) {
        anySaving = anySaving || client->save == SaveState::Saving;
        anyWaiting = anyWaiting || client->save == SaveState::WaitingForPhase2;
    }
    if (anySaving || !anyWaiting) {
        return;
    }
    for (const auto& client : clients) {
        if (client->save == SaveState::WaitingForPhase2) {
            client->save = SaveState::InPhase2;
            SmsSaveYourselfPhase2(client->sms);
            Say("phase2 " + Name(*client));
        }
    }
}

void FinishSaveIfDone() {
    if (!awaitingAnswers) {
        return;
    }
    for (const auto& client : clients) {
        if (!client->id.empty() && client->save != SaveState::Done) {
            return;
        }
    }
    awaitingAnswers = false;
    Say("all-saved");
    if (checkpointInProgress) {
        checkpointInProgress = false;
        for (const auto& client : clients) {
            if (!client->id.empty()) {
                client->save = SaveState::Idle;
                SmsSaveComplete(client->sms);
                Say("save-complete " + Name(*client));
            }
        }
    }
}

// --- what a program sends ---------------------------------------------------

Status OnRegisterClient(SmsConn sms, SmPointer data, char* previousId) {
    Client* client = Find(data);
    const bool restored = previousId != nullptr && *previousId != '\0';
    std::free(previousId);
    if (client == nullptr || restored) {
        // No session of ours to restore anyone from.
        Say("error a program asked to be restored from an earlier session");
        return 0;
    }
    char* generated = SmsGenerateClientID(sms);
    if (generated != nullptr) {
        client->id = generated;
        std::free(generated);
    } else {
        client->id =
            "varnoku-test-" + std::to_string(::getpid()) + "-" + std::to_string(nextClientNumber);
    }
    ++nextClientNumber;
    std::vector<char> id(client->id.begin(), client->id.end());
    id.push_back('\0');
    SmsRegisterClientReply(sms, id.data());
    Say("registered " + client->id);
    // As the protocol has it: a new client is asked at once to save its
    // state, so that the session knows how to restart it.
    client->initialSave = true;
    SendSaveYourself(*client, SmSaveLocal, false, SmInteractStyleNone, false);
    return 1;
}

void OnInteractRequest(SmsConn sms, SmPointer data, int dialogType) {
    if (Client* client = Find(data)) {
        Say("interact-request " + Name(*client) + " " +
            (dialogType == SmDialogError ? "error" : "normal"));
        SmsInteract(sms);
    }
}

void OnInteractDone(SmsConn, SmPointer data, Bool cancelShutdown) {
    if (Client* client = Find(data)) {
        Say("interact-done " + Name(*client) + " " + (cancelShutdown ? "1" : "0"));
    }
}

void OnSaveYourselfRequest(SmsConn, SmPointer data, int, Bool, int, Bool, Bool) {
    if (Client* client = Find(data)) {
        Say("save-yourself-request " + Name(*client));
    }
}

void OnSaveYourselfPhase2Request(SmsConn, SmPointer data) {
    if (Client* client = Find(data)) {
        Say("phase2-request " + Name(*client));
        client->save = SaveState::WaitingForPhase2;
        StartPhase2IfDue();
    }
}

void OnSaveYourselfDone(SmsConn, SmPointer data, Bool success) {
    Client* client = Find(data);
    if (client == nullptr) {
        return;
    }
    Say("save-yourself-done " + Name(*client) + " " + (success ? "1" : "0"));
    if (client->initialSave) {
        client->initialSave = false;
        client->save = SaveState::Idle;
        Say("ready " + Name(*client));
        return;
    }
    client->save = SaveState::Done;
    StartPhase2IfDue();
    FinishSaveIfDone();
}

void OnCloseConnection(SmsConn, SmPointer data, int count, char** reasons) {
    if (Client* client = Find(data)) {
        client->closing = true;
        for (int i = 0; i < count; ++i) {
            client->closeReason += std::string(" ") + reasons[i];
        }
    }
    SmFreeReasons(count, reasons);
}

void OnSetProperties(SmsConn, SmPointer data, int count, SmProp** properties) {
    Client* client = Find(data);
    for (int i = 0; i < count; ++i) {
        SmProp* property = properties[i];
        if (client != nullptr) {
            std::string line = "property " + Name(*client) + " " + property->name;
            for (int v = 0; v < property->num_vals; ++v) {
                line += " " + Printable(property->vals[v]);
            }
            Say(line);
        }
        SmFreeProperty(property);
    }
    std::free(properties);
}

void OnDeleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i) {
        std::free(names[i]);
    }
    std::free(names);
}

void OnGetProperties(SmsConn sms, SmPointer) {
    SmsReturnProperties(sms, 0, nullptr);
}

Status OnNewClient(SmsConn sms, SmPointer, unsigned long* mask, SmsCallbacks* callbacks,
                   char** failureReason) {
    Client* client = nullptr;
    for (const auto& candidate : clients) {
        if (candidate->ice == SmsGetIceConnection(sms) && candidate->sms == nullptr) {
            client = candidate.get();
        }
    }
    if (client == nullptr) {
        const char reason[] = "unknown connection";
        *failureReason = static_cast<char*>(std::malloc(sizeof reason));
        if (*failureReason != nullptr) {
            std::memcpy(*failureReason, reason, sizeof reason);
        }
        return 0;
    }
    client->sms = sms;
    *mask = 0;
    const SmPointer data = client;
    callbacks->register_client = {OnRegisterClient, data};
    callbacks->interact_request = {OnInteractRequest, data};
    callbacks->interact_done = {OnInteractDone, data};
    callbacks->save_yourself_request = {OnSaveYourselfRequest, data};
    callbacks->save_yourself_phase2_request = {OnSaveYourselfPhase2Request, data};
    callbacks->save_yourself_done = {OnSaveYourselfDone, data};
    callbacks->close_connection = {OnCloseConnection, data};
    callbacks->set_properties = {OnSetProperties, data};
    callbacks->delete_properties = {OnDeleteProperties, data};
    callbacks->get_properties = {OnGetProperties, data};
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    return 1;
}

// A broken connection is noticed where IceProcessMessages returns; ICE's own
// handler would end the whole process.
void OnIceIoError(IceConn) {}

// No host is let in by its name alone: a program proves itself with the
// cookie.
Bool RefuseByHost(char*) {
    return False;
}

// --- connections ------------------------------------------------------------

void Drop(Client& client, bool lost) {
    if (!client.id.empty()) {
        Say(lost ? "lost " + client.id : "closed " + client.id + client.closeReason);
    } else {
        Say("error a connection ended before its program registered");
    }
    if (client.sms != nullptr) {
        SmsCleanUp(client.sms);
        client.sms = nullptr;
    }
    IceSetShutdownNegotiation(client.ice, False);
    IceCloseConnection(client.ice);
    client.ice = nullptr;
}

void RemoveDropped() {
    const auto end = std::remove_if(clients.begin(), clients.end(),
                                    [](const auto& client) { return client->ice == nullptr; });
    clients.erase(end, clients.end());
    FinishSaveIfDone();
}

void Accept(IceListenObj listener) {
    IceAcceptStatus status{};
    const IceConn ice = IceAcceptConnection(listener, &status);
    if (ice == nullptr || status != IceAcceptSuccess) {
        Say("error a connection could not be accepted");
        return;
    }
    auto client = std::make_unique<Client>();
    client->ice = ice;
    clients.push_back(std::move(client));
}

void Process(Client& client) {
    const IceProcessMessagesStatus status = IceProcessMessages(client.ice, nullptr, nullptr);
    if (status == IceProcessMessagesIOError || status == IceProcessMessagesConnectionClosed) {
        Drop(client, !client.closing);
        return;
    }
    if (client.closing) {
        Drop(client, false);
        return;
    }
    const IceConnectStatus connect = IceConnectionStatus(client.ice);
    if (connect == IceConnectRejected || connect == IceConnectIOError) {
        Drop(client, true);
    }
}

// --- commands -----------------------------------------------------------------

bool Command(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    std::string argument;
    words >> command >> argument;
    if (command == "checkpoint" || command == "logout") {
        const bool logout = command == "logout";
        if (shutdownInProgress || checkpointInProgress) {
            Say("error a save is already going on");
            return true;
        }
        (logout ? shutdownInProgress : checkpointInProgress) = true;
        awaitingAnswers = true;
        for (const auto& client : clients) {
            if (client->id.empty()) {
                continue;
            }
            if (logout) {
                SendSaveYourself(*client, argument == "both" ? SmSaveBoth : SmSaveGlobal, true,
                                 SmInteractStyleAny, false);
            } else {
                SendSaveYourself(*client, SmSaveBoth, false, SmInteractStyleNone, false);
            }
        }
        FinishSaveIfDone();
    } else if (command == "cancel") {
        shutdownInProgress = false;
        awaitingAnswers = false;
        for (const auto& client : clients) {
            if (!client->id.empty()) {
                client->save = SaveState::Idle;
                SmsShutdownCancelled(client->sms);
                Say("shutdown-cancelled " + client->id);
            }
        }
    } else if (command == "die") {
        shutdownInProgress = false;
        awaitingAnswers = false;
        for (const auto& client : clients) {
            if (!client->id.empty()) {
                SmsDie(client->sms);
                Say("die " + client->id);
            }
        }
    } else if (command == "quit") {
        return false;
    } else if (!command.empty()) {
        Say("error unknown command " + command);
    }
    return true;
}

// --- listening ------------------------------------------------------------------

// Writes a cookie for ICE and for XSMP on this listener into the file that
// ICEAUTHORITY names, and tells ICE to ask for it.
bool SetUpAuthentication(IceListenObj listener, std::vector<IceAuthDataEntry>& entries) {
    const char* fileName = IceAuthFileName();
    if (fileName == nullptr) {
        Say("error no ICE authority file: set ICEAUTHORITY");
        return false;
    }
    std::FILE* file = std::fopen(fileName, "w");
    if (file == nullptr) {
        Say(std::string("error cannot write ") + fileName + ": " + std::strerror(errno));
        return false;
    }
    ::chmod(fileName, 0600);
    char* networkId = IceGetListenConnectionString(listener);
    bool written = true;
    for (char* protocol : {kIceProtocol, kXsmpProtocol}) {
        char* cookie = IceGenerateMagicCookie(kCookieBytes);
        IceAuthFileEntry entry{};
        entry.protocol_name = protocol;
        entry.network_id = networkId;
        entry.auth_name = kMagicCookie;
        entry.auth_data_length = kCookieBytes;
        entry.auth_data = cookie;
        written = IceWriteAuthFileEntry(file, &entry) != 0 && written;
        entries.push_back({protocol, networkId, kMagicCookie, kCookieBytes, cookie});
    }
    written = std::fclose(file) == 0 && written;
    if (!written) {
        Say(std::string("error cannot write ") + fileName);
        return false;
    }
    IceSetPaAuthData(static_cast<int>(entries.size()), entries.data());
    IceSetHostBasedAuthProc(listener, RefuseByHost);
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2 || argv[1][0] != '/' || std::strchr(argv[1], ':') != nullptr) {
        std::fprintf(stderr, "usage: %s SOCKET (an absolute path without ':')\n", argv[0]);
        return 2;
    }
    IceSetIOErrorHandler(OnIceIoError);
    char error[256] = "";
    if (SmsInitialize("varnoku-tests", "1.0", OnNewClient, nullptr, RefuseByHost, sizeof error,
                      error) == 0) {
        std::fprintf(stderr, "session_manager: cannot start XSMP: %s\n", error);
        return 1;
    }
    // A socket path as the port: the local transport listens there, and no
    // other transport can make sense of it.
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (IceListenForWellKnownConnections(argv[1], &count, &listeners, sizeof error, error) == 0) {
        std::fprintf(stderr, "session_manager: cannot listen on %s: %s\n", argv[1], error);
        return 1;
    }
    IceListenObj local = nullptr;
    for (int i = 0; i < count; ++i) {
        char* networkId = IceGetListenConnectionString(listeners[i]);
        if (local == nullptr && std::strncmp(networkId, "local/", 6) == 0) {
            local = listeners[i];
        }
        std::free(networkId);
    }
    std::vector<IceAuthDataEntry> authEntries;
    if (local == nullptr) {
        std::fprintf(stderr, "session_manager: no local listener on %s\n", argv[1]);
        return 1;
    }
    if (!SetUpAuthentication(local, authEntries)) {
        return 1;
    }
    char* address = IceGetListenConnectionString(local);
    Say(std::string("address ") + address);
    std::free(address);

    std::string input;
    bool running = true;
    while (running) {
        std::vector<pollfd> fds;
        fds.push_back({STDIN_FILENO, POLLIN, 0});
        fds.push_back({IceGetListenConnectionNumber(local), POLLIN, 0});
        for (const auto& client : clients) {
            fds.push_back({IceConnectionNumber(client->ice), POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            Say(std::string("error poll: ") + std::strerror(errno));
            break;
        }
        // The clients first, in the order polled: accepting may add one.
        const std::size_t polledClients = fds.size() - 2;
        std::vector<Client*> ready;
        for (std::size_t i = 0; i < polledClients; ++i) {
            if (fds[i + 2].revents != 0) {
                ready.push_back(clients[i].get());
            }
        }
        for (Client* client : ready) {
            Process(*client);
        }
        RemoveDropped();
        if (fds[1].revents != 0) {
            Accept(local);
        }
        if (fds[0].revents != 0) {
            char buffer[256];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            input.append(buffer, static_cast<std::size_t>(got));
            std::size_t end = 0;
            while (running && (end = input.find('\n')) != std::string::npos) {
                const std::string line = input.substr(0, end);
                input.erase(0, end + 1);
                running = Command(line);
            }
        }
    }
    for (const auto& client : clients) {
        if (client->ice != nullptr) {
            Drop(*client, false);
        }
    }
    clients.clear();
    IceFreeListenObjs(count, listeners);
    ::unlink(argv[1]);
    for (IceAuthDataEntry& entry : authEntries) {
        std::free(entry.auth_data);
    }
    for (std::size_t i = 0; i < authEntries.size(); i += 2) {
        std::free(authEntries[i].network_id);
    }
    return 0;
}
