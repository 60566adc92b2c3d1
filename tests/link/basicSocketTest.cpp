// The outgoing connection: exchange, strict alternation, probes, closing,
// broken links, reassembly of split messages and connect failures, against
// the scripted peer.
#include "link/hostResolution.h"
#include "link/qvrSocket.h"
#include "link/socketError.h"
#include "scriptedPeer.h"
#include "socketTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

using namespace socketTest;
using peer_t = scriptedPeer_t;

namespace {

// Bytes that sit in the socket's receive queue, not yet read by the loop.
int unreadBytes(int fd)
{
    // FIONREAD fills the count of queued bytes; on failure -1 is returned, which never equals the
    // 6 the test waits for, so that wait times out instead of passing.
    int pending = 0;
    if (::ioctl(fd, FIONREAD, &pending) != 0)
        return -1;
    return pending;
}

// A port on which nothing listens.
int deadPort()
{
    // Binding to port 0 on loopback lets the kernel pick a free port, and getsockname reads it
    // back; after the close nothing listens there, so a connect to it is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname both reads and rewrites this length, so it must start at the size of the buffer.
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // sin_port is in network byte order; ntohs turns it into the number connect expects.
    return ntohs(address.sin_port);
}

// While it lives, the resolver fails for one host with the given code.
class resolverAnswer_t {
public:
    resolverAnswer_t(std::string host, int resolverCode)
    {
        // The hook answers resolverCode only for the one host given and 0 for every other name;
        // the host is moved into the lambda so the hook does not depend on this object.
        setHostResolverHook([host = std::move(host), resolverCode](const std::string& asked) {
            return asked == host ? resolverCode : 0;
        });
    }
    // Clearing the hook with an empty function keeps the forced answer from reaching later tests;
    // copying is deleted so two destructors cannot both clear it.
    ~resolverAnswer_t() { setHostResolverHook({}); }
    resolverAnswer_t(const resolverAnswer_t&) = delete;
    resolverAnswer_t& operator=(const resolverAnswer_t&) = delete;
};

}  // namespace

TEST(BasicSocketThreads, ConnectsAndExchangesOneMessageWithEveryLocalHostText)
{
    struct row_t {
        std::wstring host;
    };
    // An empty text, a name and a dotted address must all end the same way: host "localhost" and
    // the local-host flag set.
    const row_t rows[] = {{L""}, {L"localhost"}, {L"127.0.0.1"}};
    for (const row_t& row : rows) {
        SCOPED_TRACE(std::string(row.host.begin(), row.host.end()));
        // Each row builds its own peer, lock and socket, so no state carries over from the row
        // before.
        peer_t peer;
        peer.addScript({peer_t::send("GREETING"), peer_t::receive(), peer_t::close()});
        sharedLock_t lock;
        recordingSocket_t socket(lock);
        ASSERT_TRUE(socket.connect(row.host, peer.port()));

        ASSERT_TRUE(socket.waitForData(10000));
        const socketBytes_t message = socket.receivedMessage();
        EXPECT_EQ(textOf(message), "GREETING");
        // Two zero bytes stand behind every message in the buffer.
        EXPECT_EQ(message.data()[message.size()], 0);
        EXPECT_EQ(message.data()[message.size() + 1], 0);
        EXPECT_EQ(socket.connectedCalls.load(), 1);
        EXPECT_TRUE(socket.isConnected());
        EXPECT_TRUE(socket.localHostFlag());
        EXPECT_EQ(socket.getHost(), L"localhost");
        EXPECT_EQ(socket.getPort(), peer.port());

        EXPECT_TRUE(socket.send(bytesOf("ANSWER")));
        ASSERT_TRUE(peer.waitReceived(1, 10000));
        EXPECT_EQ(peer.received()[0], bytesOf("ANSWER"));

        // The peer closes: the loop ends and says so.
        ASSERT_TRUE(socket.waitClosed(10000));
        // The disconnect callback may run after waitClosed has returned, so it is polled rather
        // than read once.
        EXPECT_TRUE(waitUntil([&] { return socket.disconnectedCalls.load() == 1; }));
        // The count is still 1: the peer's close added no empty message.
        ASSERT_EQ(socket.messageCount(), 1u);
        EXPECT_TRUE(peer.failures().empty());
    }
}

TEST(BasicSocketThreads, SecondConnectOnARunningSocketChangesNothing)
{
    peer_t peer;
    peer.addScript({peer_t::send("HI")});
    sharedLock_t lock;
    recordingSocket_t socket(lock);
    ASSERT_TRUE(socket.connect(L"127.0.0.1", peer.port()));
    ASSERT_TRUE(socket.waitForData(10000));
    // The call still returns true, but host, port and the peer's accept count show that no second
    // connection was started.
    EXPECT_TRUE(socket.connect(L"elsewhere.invalid", 1));
    EXPECT_EQ(socket.getPort(), peer.port());
    EXPECT_EQ(socket.getHost(), L"localhost");
    EXPECT_EQ(peer.acceptedCount(), 1);
}

TEST(BasicSocketThreads, SecondMessageOfThePeerIsReadOnlyAfterThisSideSent)
{
    peer_t peer;
    sharedLock_t lock;
    recordingSocket_t socket(lock);
    // The interval is in milliseconds (the default 5000 is 5 s), so the loop probes every 20 ms
    // while it waits.
    socket.setProbeInterval(20);
    // The peer sends SECOND only once FIRST is recorded, so the two cannot arrive in one receive
    // and be read as one message.
    peer.addScript({peer_t::send("FIRST"), peer_t::waitFor([&] { return socket.messageCount() == 1; }),
                    peer_t::send("SECOND"), peer_t::receive(), peer_t::receive()});
    ASSERT_TRUE(socket.connect(L"localhost", peer.port()));
    ASSERT_TRUE(waitUntil([&] { return socket.messageCount() == 1; }));

    // SECOND has reached this side's socket, and the loop, which probes while
    // it waits for this side, has gone round several times without reading it.
    ASSERT_TRUE(waitUntil([&] { return unreadBytes(socket.descriptor()) == 6; }));
    const int probes = socket.probeCount();
    // Three more probe rounds after the baseline show the loop was awake and still chose not to
    // read.
    ASSERT_TRUE(waitUntil([&] { return socket.probeCount() >= probes + 3; }));
    EXPECT_EQ(socket.messageCount(), 1u);
    EXPECT_EQ(unreadBytes(socket.descriptor()), 6);

    // Sending is this side's turn; only after it may the loop read SECOND.
    socket.send(bytesOf("REQUEST"));
    ASSERT_TRUE(waitUntil([&] { return socket.messageCount() == 2; }));
    EXPECT_EQ(socket.messages()[1], bytesOf("SECOND"));
    ASSERT_TRUE(peer.waitReceived(1, 10000));
    socket.send(bytesOf("NEXT"));
    ASSERT_TRUE(peer.waitReceived(2, 10000));
    EXPECT_EQ(peer.received()[0], bytesOf("REQUEST"));
    EXPECT_EQ(peer.received()[1], bytesOf("NEXT"));
}

TEST(BasicSocketThreads, ProbesWhileWaitingForThisSideAndKeepsTheLinkUsable)
{
    {
        sharedLock_t lock;
        qvrSocket_t plain(lock);
        // The defaults are checked on a plain qvrSocket_t: a 5000 ms probe interval and a
        // 32768-byte buffer.
        EXPECT_EQ(plain.probeInterval(), 5000u);
        EXPECT_EQ(plain.bufferSize(), 32768);
    }
    peer_t peer;
    sharedLock_t lock;
    recordingSocket_t socket(lock);
    socket.setProbeInterval(10);
    peer.addScript({peer_t::send("ONE"), peer_t::receive(), peer_t::send("TWO"), peer_t::receive()});
    ASSERT_TRUE(socket.connect(L"localhost", peer.port()));
    ASSERT_TRUE(waitUntil([&] { return socket.messageCount() == 1; }));
    // With a 10 ms interval, five probes take about 50 ms of waiting between ONE and the request.
    EXPECT_TRUE(waitUntil([&] { return socket.probeCount() >= 5; }));
    // Zero-length probes put nothing on the wire: the peer's next message is
    // the request, whole.
    socket.send(bytesOf("REQ"));
    ASSERT_TRUE(waitUntil([&] { return socket.messageCount() == 2; }));
    EXPECT_EQ(socket.messages()[1], bytesOf("TWO"));
    socket.send(bytesOf("REQ2"));
    ASSERT_TRUE(peer.waitReceived(2, 10000));
    EXPECT_EQ(peer.received()[0], bytesOf("REQ"));
    EXPECT_EQ(peer.received()[1], bytesOf("REQ2"));
}

TEST(BasicSocketThreads, ShutdownAndCloseWakeTheLoopWhereverItWaits)
{
    enum how_e { shutdown_e, close_e };
    struct row_t {
        const char* name;
        bool peerSpeaksFirst;  // false: the loop sits in its receive; true: in its wait for this side
        how_e how;
    };
    const row_t rows[] = {
        {"shutdown, blocked in receive", false, shutdown_e},
        {"shutdown, waiting for this side", true, shutdown_e},
        {"closeConnection, blocked in receive", false, close_e},
        {"closeConnection, waiting for this side", true, close_e},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        peer_t peer;
        if (row.peerSpeaksFirst)
            peer.addScript({peer_t::send("HELLO")});
        // The count is taken before the socket exists and compared after it is destroyed at the
        // end of the inner block, so a leftover loop thread would show up.
        const int threadsBefore = threadCount();
        {
            sharedLock_t lock;
            recordingSocket_t socket(lock);  // the default probe interval of 5 s
            ASSERT_TRUE(socket.connect(L"localhost", peer.port()));
            ASSERT_TRUE(peer.waitAccepted(1, 10000));
            ASSERT_TRUE(waitUntil([&] { return socket.connectedCalls.load() == 1; }));
            if (row.peerSpeaksFirst) {
                ASSERT_TRUE(waitUntil([&] { return socket.messageCount() == 1; }));
            }
            const auto start = std::chrono::steady_clock::now();
            if (row.how == shutdown_e) {
                socket.shutdown();
                EXPECT_TRUE(socket.isShutDown());
            } else {
                socket.closeConnection();
                ASSERT_TRUE(socket.waitClosed(10000));
                EXPECT_FALSE(socket.isConnected());
            }
            const auto took = std::chrono::steady_clock::now() - start;
            // The probe interval is 5 s, so finishing under 1 s shows the loop was woken and did
            // not wait for its next probe.
            EXPECT_LT(took, std::chrono::seconds(1));
            EXPECT_TRUE(waitUntil([&] { return socket.disconnectedCalls.load() == 1; }));
        }
        // An ended thread may linger in /proc for a moment after its join.
        EXPECT_TRUE(waitUntil([&] { return threadCount() <= threadsBefore; }));
    }
}

TEST(BasicSocketThreads, SendOnABrokenLinkFailsWithoutKillingTheProcess)
{
    // The default action of SIGPIPE ends the process: a send without
    // MSG_NOSIGNAL would end this test run.
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    struct row_t {
        const char* name;
        peer_t::step_t ending;
    };
    const row_t rows[] = {{"peer resets", peer_t::reset()}, {"peer closes", peer_t::close()}};
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        peer_t peer;
        peer.addScript({row.ending});
        sharedLock_t lock;
        recordingSocket_t socket(lock);
        ASSERT_TRUE(socket.connect(L"localhost", peer.port()));
        ASSERT_TRUE(socket.waitClosed(10000));
        // A first write to a closed peer can still succeed into the send buffer; four 64 KiB
        // blocks (256 KiB) give the failure a chance to surface, so only one failure is required.
        const bytes_t block(65536, 0x55);
        bool anyFailed = false;
        for (int i = 0; i < 4; ++i)
            anyFailed = !socket.send(block) || anyFailed;
        EXPECT_TRUE(anyFailed);
    }
    std::signal(SIGPIPE, previous);
}

TEST(BasicSocketThreads, MessageSplitByThePeerIsHandedOverWhole)
{
    struct row_t {
        const char* name;
        std::size_t needed;   // bytes the completeness hook waits for
        int bufferBytes;      // 0: the normal buffer
        std::vector<std::string> pieces;
        bool closeAfter;      // the peer closes after its pieces
        std::vector<std::string> expected;
    };
    // Row 4 traced: the buffer holds 8 bytes, the hook wants 100, and ABCD plus EFGHIJKL fill it
    // at ABCDEFGH, which goes up as one message. In row 3 only 5 of the 12 bytes come before the
    // close, and ABCDE goes up.
    const row_t rows[] = {
        {"three pieces", 12, 0, {"ABCD", "EFGH", "IJKL"}, false, {"ABCDEFGHIJKL"}},
        {"no hook: every receive is whole", 0, 0, {"ABCDEFGHIJKL"}, false, {"ABCDEFGHIJKL"}},
        {"the peer ends the link inside the message", 12, 0, {"ABCDE"}, true, {"ABCDE"}},
        {"a full buffer ends the message", 100, 8, {"ABCD", "EFGHIJKL"}, false, {"ABCDEFGH"}},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        peer_t peer;
        std::vector<bytes_t> pieces;
        for (const std::string& piece : row.pieces)
            pieces.push_back(bytesOf(piece));
        // The pieces are sent one by one, so the socket sees split receives instead of one.
        peer_t::script_t script{peer_t::sendPieces(pieces, 30)};
        if (row.closeAfter)
            script.push_back(peer_t::close());
        peer.addScript(script);
        sharedLock_t lock;
        // The extra arguments are the byte count the completeness hook waits for and the buffer
        // size; 0 in either means no hook or the normal buffer.
        recordingSocket_t socket(lock, row.needed, row.bufferBytes);
        ASSERT_TRUE(socket.connect(L"localhost", peer.port()));
        ASSERT_TRUE(waitUntil([&] { return socket.messageCount() == row.expected.size(); }));
        const auto messages = socket.messages();
        for (std::size_t i = 0; i < row.expected.size(); ++i)
            EXPECT_EQ(std::string(messages[i].begin(), messages[i].end()), row.expected[i]);
        // receivedMessage holds the last message handed over, which is the final expected entry.
        EXPECT_EQ(textOf(socket.receivedMessage()), row.expected.back());
        if (row.closeAfter) {
            EXPECT_TRUE(socket.waitClosed(10000));
        }
    }
}

TEST(BasicSocketThreads, IncompleteMessageIsHandedOverAfterTheQuietGap)
{
    peer_t peer;
    sharedLock_t lock;
    // The hook waits for 10 bytes, but the peer first sends only 5.
    recordingSocket_t socket(lock, 10);
    // The peer sends "67890" only after the first message is recorded and this side has answered,
    // so the two halves cannot join.
    peer.addScript({peer_t::send("12345"), peer_t::waitFor([&] { return socket.messageCount() == 1; }),
                    peer_t::receive(), peer_t::send("67890")});
    ASSERT_TRUE(socket.connect(L"localhost", peer.port()));
    // Nothing more comes: after the gap the five bytes go up as they are.
    ASSERT_TRUE(waitUntil([&] { return socket.messageCount() == 1; }));
    EXPECT_EQ(socket.messages()[0], bytesOf("12345"));
    // The rest, sent only after this side answered, is the next message.
    socket.send(bytesOf("R"));
    ASSERT_TRUE(waitUntil([&] { return socket.messageCount() == 2; }));
    EXPECT_EQ(socket.messages()[1], bytesOf("67890"));
}

TEST(BasicSocketThreads, ConnectFailureGoesThroughTheHookAndAnUnknownHostEndsQuietly)
{
    {
        sharedLock_t lock;
        recordingSocket_t socket(lock);
        // connect returns true although the port refuses: the refusal comes later, from the loop,
        // which then closes.
        ASSERT_TRUE(socket.connect(L"127.0.0.1", deadPort()));
        ASSERT_TRUE(socket.waitClosed(10000));
        EXPECT_TRUE(waitUntil([&] { return socket.connectFailedCalls.load() == 1; }));
        // The refusal is stored as WSAECONNREFUSED, while the connected hook is never called.
        EXPECT_EQ(socket.lastSocketError(), WSAECONNREFUSED);
        EXPECT_EQ(socket.connectedCalls.load(), 0);
        EXPECT_FALSE(socket.isConnected());
    }
    // The row decides what the resolver answers for its host, whatever this
    // computer's name servers would say (none answers "try again"); either
    // answer ends the thread quietly with its own code.
    struct row_t {
        const char* answer;
        int resolverCode;
        int socketError;
    };
    // Each resolver code maps to its own socket error: EAI_NONAME to WSAHOST_NOT_FOUND, EAI_AGAIN
    // to WSATRY_AGAIN.
    const row_t rows[] = {{"not found", EAI_NONAME, WSAHOST_NOT_FOUND}, {"try again", EAI_AGAIN, WSATRY_AGAIN}};
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.answer);
        // The answer is declared before the socket, so the socket is destroyed first and the hook
        // is cleared only after it.
        const resolverAnswer_t answer("no-such-host.invalid", row.resolverCode);
        sharedLock_t lock;
        recordingSocket_t socket(lock);
        ASSERT_TRUE(socket.connect(L"no-such-host.invalid", 8722));
        // The loop sets the error on its own thread, so the test polls until it is nonzero.
        ASSERT_TRUE(waitUntil([&] { return socket.lastSocketError() != 0; }));
        EXPECT_EQ(socket.lastSocketError(), row.socketError);
        socket.shutdown();
        // "Quietly" is checked here: no connect-failed or connected hook ran, the socket does not
        // count as closed, and the local-host flag stays unset for this name.
        EXPECT_EQ(socket.connectFailedCalls.load(), 0);
        EXPECT_EQ(socket.connectedCalls.load(), 0);
        EXPECT_FALSE(socket.isClosed());
        EXPECT_FALSE(socket.localHostFlag());
    }
}
