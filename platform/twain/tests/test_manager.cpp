// The source manager through DSM_Entry, over SANE's test backend.
#include <gtest/gtest.h>
#include <twain/protocol.h>
#include <win/memory.h>
#include <win/user.h>

#include <cstring>
#include <string>
#include <vector>

#include "manager.h"
#include "twain_test.h"

using namespace twain;

namespace {

// Value initialisation leaves Id at 0 and the other text fields empty; opening the manager writes
// the session's Id into this record.
TW_IDENTITY application() {
    TW_IDENTITY id{};
    id.Version.MajorNum = 1;
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 5;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::strcpy(id.ProductName, "Manager Test");
    return id;
}

// The scan stops at the field's size, so a name that fills ProductName without a terminator is not
// read past its end.
std::string productName(const TW_IDENTITY& id) {
    return std::string(id.ProductName, strnlen(id.ProductName, kStr32Size));
}

// One application's session with the manager.
class Session {
  public:
    Session() : app_(application()) {}
    // The order undoes the source's states from the top: a source with a transfer ready refuses to
    // be disabled, an enabled one refuses to close, and the manager refuses to close while this
    // session has a source open. Return codes are ignored because a step that doesn't fit the
    // source's state is simply refused. The loop uses call() and not closeSource(), which would
    // erase from the vector being walked.
    ~Session() {
        for (TW_IDENTITY& s : sources_) {
            TW_USERINTERFACE ui{};
            TW_PENDINGXFERS pending{};
            call(&s, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
            call(&s, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
            call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &s);
        }
        if (open_) call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parentHandle_);
    }
    // The application's record goes by address, so the Id that opening writes into app_ is carried
    // by the calls that follow.
    TW_UINT16 call(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return DSM_Entry(&app_, dest, dg, dat, msg, data);
    }
    TW_UINT16 openManager() {
        TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parentHandle_);
        open_ = rc == TWRC_SUCCESS;
        return rc;
    }
    // The flag survives a refused close, for instance while a source is open, so the destructor
    // still closes the manager later.
    TW_UINT16 closeManager() {
        TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parentHandle_);
        if (rc == TWRC_SUCCESS) open_ = false;
        return rc;
    }
    // The condition code of the manager (null) or of a source.
    TW_UINT16 condition(TW_IDENTITY* source = nullptr) {
        // Both fields start at 0xFFFF, so a code the manager failed to write can't pass for
        // TWCC_SUCCESS, which is 0. Reading a condition also clears it: call this once for each
        // failure and keep the result if it is needed twice.
        TW_STATUS status{0xFFFF, 0xFFFF};
        EXPECT_EQ(call(source, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        return status.ConditionCode;
    }
    // Opens the source of that name ("" for the default) and keeps it for the end.
    TW_UINT16 openSource(const char* name, TW_IDENTITY* source) {
        *source = TW_IDENTITY{};
        // The copy is unchecked: the name and its terminator must fit in ProductName.
        std::strcpy(source->ProductName, name);
        TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, source);
        // The copy is taken after the call, when the record holds the Id that the destructor needs
        // to address and close the source.
        if (rc == TWRC_SUCCESS) sources_.push_back(*source);
        return rc;
    }
    // A source closed here is dropped from sources_ by its Id, so the destructor doesn't close it
    // again. A refused close keeps it there, still to be cleaned up.
    TW_UINT16 closeSource(TW_IDENTITY* source) {
        TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, source);
        if (rc == TWRC_SUCCESS)
            std::erase_if(sources_, [&](const TW_IDENTITY& s) { return s.Id == source->Id; });
        return rc;
    }
    // Walks the session's own list from the start, which also moves the place that a later
    // MSG_GETNEXT continues from. With no devices MSG_GETFIRST already answers TWRC_ENDOFLIST, so
    // the loop is skipped and the result is empty; another code at the end fails the test, so an
    // error isn't taken for a short list.
    std::vector<std::string> list() {
        std::vector<std::string> names;
        TW_IDENTITY id{};
        TW_UINT16 rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id);
        while (rc == TWRC_SUCCESS) {
            names.push_back(productName(id));
            rc = call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id);
        }
        EXPECT_EQ(rc, TWRC_ENDOFLIST);
        return names;
    }
    TW_IDENTITY& identity() { return app_; }

  private:
    TW_IDENTITY app_;
    TW_HANDLE parentHandle_ = 0;
    bool open_ = false;
    std::vector<TW_IDENTITY> sources_;
};

using Manager = twaintest::SessionTest;

TEST_F(Manager, SessionsGetTheirOwnIdsAndListTheDevices) {
    Session a, b;
    ASSERT_EQ(a.openManager(), TWRC_SUCCESS);
    ASSERT_EQ(b.openManager(), TWRC_SUCCESS);
    // The unary plus gives the macro a copy of the value; its reference parameters could not bind
    // to a field of a packed record.
    EXPECT_NE(+a.identity().Id, 0u);
    EXPECT_NE(+a.identity().Id, +b.identity().Id);
    // Opening again with the same identity is out of sequence.
    EXPECT_EQ(a.openManager(), TWRC_FAILURE);
    EXPECT_EQ(a.condition(), TWCC_SEQERROR);

    // Each session has its own place in the list.
    TW_IDENTITY first{}, next{};
    // The walks are interleaved on purpose. Session a takes test:0, b runs through to its end, and
    // a must then get test:1; with one shared place a would find the end of the list instead.
    ASSERT_EQ(a.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &first), TWRC_SUCCESS);
    EXPECT_EQ(b.list(), (std::vector<std::string>{"test:0", "test:1"}));
    ASSERT_EQ(a.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &next), TWRC_SUCCESS);
    EXPECT_EQ(productName(next), "test:1");
    EXPECT_EQ(a.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &next), TWRC_ENDOFLIST);
    // The end stays the end until the list starts again.
    EXPECT_EQ(a.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &next), TWRC_ENDOFLIST);

    EXPECT_EQ(productName(first), "test:0");
    EXPECT_STREQ(first.Manufacturer, "Noname");
    EXPECT_STREQ(first.ProductFamily, "frontend-tester");
    EXPECT_STREQ(first.Version.Info, "virtual device");
    EXPECT_EQ(+first.Version.MajorNum, 1);
    EXPECT_EQ(+first.SupportedGroups, DG_CONTROL | DG_IMAGE);

    EXPECT_EQ(a.closeManager(), TWRC_SUCCESS);
    // A closed session is refused until it opens again; the manager's
    // condition tells why.
    EXPECT_EQ(a.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &first), TWRC_FAILURE);
    // The condition can be read even though the session is closed, which is how an application
    // learns why it was refused.
    EXPECT_EQ(a.condition(), TWCC_SEQERROR);
    EXPECT_EQ(a.condition(), TWCC_SUCCESS);  // reading clears it
}

TEST_F(Manager, RefusesBadRecords) {
    Session s;
    // The session isn't open yet, and the reason for the refusal can still be read through its
    // identity.
    EXPECT_EQ(s.call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_FAILURE);
    EXPECT_EQ(s.condition(), TWCC_BADVALUE);
    // This goes to DSM_Entry directly because call() always supplies an application record.
    // Without one there is no session to ask for a condition, so just the return code is checked.
    EXPECT_EQ(DSM_Entry(nullptr, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr),
              TWRC_FAILURE);
    ASSERT_EQ(s.openManager(), TWRC_SUCCESS);

    const struct {
        TW_UINT32 dg;
        TW_UINT16 dat, msg;
        bool withData;
        TW_UINT16 condition;
    } cases[] = {
        {DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, false, TWCC_BADVALUE},
        {DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, false, TWCC_BADVALUE},
        {DG_CONTROL, DAT_IDENTITY, MSG_SET, true, TWCC_BADPROTOCOL},
        {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, true, TWCC_BADPROTOCOL},  // to the manager
        {DG_IMAGE, DAT_IMAGEINFO, MSG_GET, true, TWCC_BADPROTOCOL},
    };
    // Each round reads the condition once, which clears it, so a row can't pass on the code left
    // by the row before.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dat) + "/" + std::to_string(c.msg));
        // One zeroed identity serves as data for each kind of message, even those that expect
        // another record. The rows that pass it are to be refused for their protocol triplet, so
        // its type doesn't matter.
        TW_IDENTITY data{};
        EXPECT_EQ(s.call(nullptr, c.dg, c.dat, c.msg, c.withData ? &data : nullptr), TWRC_FAILURE);
        EXPECT_EQ(s.condition(), c.condition);
    }
    // A product name without its terminator.
    TW_IDENTITY unterminated{};
    // Every byte of the field is filled, leaving no zero in it. The expected answer is
    // TWCC_BADVALUE and not TWCC_NODS: the record is malformed, which differs from a well-formed
    // name that matches no device.
    std::memset(unterminated.ProductName, 'x', kStr32Size);
    EXPECT_EQ(s.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &unterminated), TWRC_FAILURE);
    EXPECT_EQ(s.condition(), TWCC_BADVALUE);
    // A destination that is no open source.
    TW_IDENTITY stranger{};
    // This session has opened no source, so any Id is foreign to it.
    stranger.Id = 999;
    TW_USERINTERFACE ui{};
    EXPECT_EQ(s.call(&stranger, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
    EXPECT_EQ(s.condition(), TWCC_BADDEST);
    TW_STATUS status{};
    // A status request to an unknown destination fails too, so the reason for a bad destination
    // has to be asked of the manager, as condition() does without an argument.
    EXPECT_EQ(s.call(&stranger, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_FAILURE);
}

TEST_F(Manager, DefaultSourceIsTheConfiguredOneElseTheFirst) {
    const struct {
        const char* configured;
        const char* chosen;
    } cases[] = {{"", "test:0"}, {"test:1", "test:1"}, {"test:7", "test:0"}};
    // An empty name removes the settings file, so the first device is chosen. With test:7 the file
    // exists but names a device that isn't listed, and the choice falls back to test:0 in the same
    // way.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        twaintest::setDefaultSource(c.configured);
        Session s;
        ASSERT_EQ(s.openManager(), TWRC_SUCCESS);
        // Asking the user to select must give the same source as asking for the default.
        for (TW_UINT16 msg : {MSG_GETDEFAULT, MSG_USERSELECT}) {
            TW_IDENTITY id{};
            ASSERT_EQ(s.call(nullptr, DG_CONTROL, DAT_IDENTITY, msg, &id), TWRC_SUCCESS);
            EXPECT_EQ(productName(id), c.chosen);
        }
        TW_IDENTITY source;
        // An empty product name asks for the default, and the record comes back with the name of
        // the source really opened.
        ASSERT_EQ(s.openSource("", &source), TWRC_SUCCESS);
        EXPECT_EQ(productName(source), c.chosen);
    }
}

TEST_F(Manager, WithoutDevicesTheListIsEmptyAndNothingOpens) {
    // No backend at all (the test backend itself cannot have 0 devices).
    twaintest::useSane(twaintest::kTwoDevices, "");
    Session s;
    // SetUp had configured devices; the call above overwrites that with an empty backend list.
    // Opening the manager must still succeed, as having no devices is reported by the later calls.
    ASSERT_EQ(s.openManager(), TWRC_SUCCESS);
    EXPECT_TRUE(s.list().empty());
    TW_IDENTITY id{};
    EXPECT_EQ(s.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &id), TWRC_FAILURE);
    EXPECT_EQ(s.condition(), TWCC_NODS);
    EXPECT_EQ(s.openSource("", &id), TWRC_FAILURE);
    EXPECT_EQ(s.condition(), TWCC_NODS);
    EXPECT_EQ(s.openSource("test:0", &id), TWRC_FAILURE);
    EXPECT_EQ(s.condition(), TWCC_NODS);
}

TEST_F(Manager, OpensAndClosesSourcesOnTheirDevices) {
    Session a, b;
    ASSERT_EQ(a.openManager(), TWRC_SUCCESS);
    ASSERT_EQ(b.openManager(), TWRC_SUCCESS);
    TW_IDENTITY one, other, again;
    ASSERT_EQ(a.openSource("test:1", &one), TWRC_SUCCESS);
    EXPECT_NE(+one.Id, 0u);
    EXPECT_EQ(productName(one), "test:1");
    EXPECT_STREQ(one.Manufacturer, "Noname");
    // The device is taken, for this session and for any other.
    EXPECT_EQ(b.openSource("test:1", &again), TWRC_FAILURE);
    EXPECT_EQ(b.condition(), TWCC_MAXCONNECTIONS);
    EXPECT_EQ(a.openSource("nothing", &again), TWRC_FAILURE);
    EXPECT_EQ(a.condition(), TWCC_NODS);
    ASSERT_EQ(a.openSource("test:0", &other), TWRC_SUCCESS);
    EXPECT_NE(+other.Id, +one.Id);

    // Another session's source is not this one's to use or close.
    EXPECT_EQ(b.closeSource(&one), TWRC_FAILURE);
    // The answer is TWCC_NODS, not TWCC_BADDEST, because the foreign source is the data of a
    // message to the manager and not its destination.
    EXPECT_EQ(b.condition(), TWCC_NODS);
    // The manager stays while sources are open.
    EXPECT_EQ(a.closeManager(), TWRC_FAILURE);
    EXPECT_EQ(a.condition(), TWCC_SEQERROR);
    ASSERT_EQ(a.closeSource(&one), TWRC_SUCCESS);
    // Closing by session a frees the device at once for session b.
    EXPECT_EQ(b.openSource("test:1", &again), TWRC_SUCCESS);
    EXPECT_EQ(a.closeSource(&one), TWRC_FAILURE);
    ASSERT_EQ(a.closeSource(&other), TWRC_SUCCESS);
    // Session b still has test:1 open here, which doesn't hold a back: a session's own sources are
    // what keep it from closing.
    EXPECT_EQ(a.closeManager(), TWRC_SUCCESS);
}

class Enabled : public twaintest::SessionTest {
  protected:
    // An empty name with no configured default opens the first device. The googletest order
    // matters at the end: TearDown destroys the window first, and session_ is destroyed with the
    // fixture afterwards, so the source is disabled and closed when its window is already gone.
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_EQ(session_.openManager(), TWRC_SUCCESS);
        ASSERT_EQ(session_.openSource("", &source_), TWRC_SUCCESS);
    }
    TW_UINT16 send(TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return session_.call(&source_, DG_CONTROL, dat, msg, data);
    }
    // The window handle decides where the transfer-ready message is posted, and a handle of 0 is
    // refused.
    TW_UINT16 enable() {
        TW_USERINTERFACE ui{1, 0, window_.value};  // a dialog is asked for and not shown
        return send(DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }
    TW_UINT16 disable() {
        TW_USERINTERFACE ui{0xFF, 0, window_.value};
        return send(DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    }
    // Offers a message; answers the return code and what the source made of it.
    TW_UINT16 offer(const win::MSG& msg, TW_UINT16* twMessage) {
        // The event record holds a non-const pointer, so it gets a copy and the caller's message
        // can be offered again unchanged.
        win::MSG copy = msg;
        // The second field starts at 0xFFFF, which is neither MSG_NULL nor MSG_XFERREADY, so a
        // source that leaves it unwritten is noticed.
        TW_EVENT event{&copy, 0xFFFF};
        TW_UINT16 rc = send(DAT_EVENT, MSG_PROCESSEVENT, &event);
        *twMessage = event.TWMessage;
        return rc;
    }
    // A null window and a 0, 0 filter take whatever the thread has queued, in order and without
    // dispatching it. The messages are removed, so a second call returns just what was posted
    // since.
    std::vector<win::MSG> queued() {
        std::vector<win::MSG> out;
        win::MSG msg;
        while (win::PeekMessageA(&msg, win::HWND(), 0, 0, win::PM_REMOVE)) out.push_back(msg);
        return out;
    }

    Session session_;
    TW_IDENTITY source_;
};

TEST_F(Enabled, EnablingPostsTheTransferReadyEventThatTheSourceTakesBack) {
    ASSERT_EQ(enable(), TWRC_SUCCESS);
    std::vector<win::MSG> messages = queued();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].hwnd, window_);

    TW_UINT16 what = 0;
    win::MSG foreign = messages[0];
    // Only the message number differs from the real one; window and parameters stay. It is offered
    // first, to show that a foreign message doesn't use up the transfer-ready event.
    foreign.message = win::WM_USER;
    EXPECT_EQ(offer(foreign, &what), TWRC_NOTDSEVENT);
    EXPECT_EQ(what, MSG_NULL);
    EXPECT_EQ(offer(messages[0], &what), TWRC_DSEVENT);
    EXPECT_EQ(what, MSG_XFERREADY);
    // Offered again it is still the source's, but means nothing now.
    EXPECT_EQ(offer(messages[0], &what), TWRC_DSEVENT);
    EXPECT_EQ(what, MSG_NULL);

    // Transfer ready: disabling waits for the pending transfers to go.
    EXPECT_EQ(disable(), TWRC_FAILURE);
    EXPECT_EQ(session_.condition(&source_), TWCC_SEQERROR);
    // Starting the count at 0xFFFF proves that the 0 checked below was written by the source.
    TW_PENDINGXFERS pending{0xFFFF, 0};
    ASSERT_EQ(send(DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(+pending.Count, 0);
    // The first reset took the source back to merely enabled, so there is nothing left to reset,
    // and disabling now succeeds.
    EXPECT_EQ(send(DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_FAILURE);
    ASSERT_EQ(disable(), TWRC_SUCCESS);
    EXPECT_EQ(disable(), TWRC_FAILURE);
}

TEST_F(Enabled, EndingTheOneTransferLeavesTheSourceEnabled) {
    ASSERT_EQ(enable(), TWRC_SUCCESS);
    std::vector<win::MSG> messages = queued();
    ASSERT_EQ(messages.size(), 1u);
    TW_UINT16 what = 0;
    ASSERT_EQ(offer(messages[0], &what), TWRC_DSEVENT);
    TW_PENDINGXFERS pending{0xFFFF, 0};
    ASSERT_EQ(send(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(+pending.Count, 0);
    EXPECT_EQ(send(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_FAILURE);
    // Success here proves that the source was still enabled, since disabling one that isn't
    // enabled is refused.
    EXPECT_EQ(disable(), TWRC_SUCCESS);
}

TEST_F(Enabled, AnEventOfAnEarlierEnablingMovesNothing) {
    ASSERT_EQ(enable(), TWRC_SUCCESS);
    // Disabling works without a reset because the posted message hasn't been offered yet: it is
    // offering the message, not posting it, that makes the transfer ready.
    ASSERT_EQ(disable(), TWRC_SUCCESS);
    ASSERT_EQ(enable(), TWRC_SUCCESS);
    std::vector<win::MSG> messages = queued();
    // Disabling doesn't withdraw the message already posted, so both enablings have one in the
    // queue. The older is recognised as the source's but yields MSG_NULL; the newer still brings
    // MSG_XFERREADY.
    ASSERT_EQ(messages.size(), 2u);
    TW_UINT16 what = 0;
    EXPECT_EQ(offer(messages[0], &what), TWRC_DSEVENT);
    EXPECT_EQ(what, MSG_NULL);
    EXPECT_EQ(offer(messages[1], &what), TWRC_DSEVENT);
    EXPECT_EQ(what, MSG_XFERREADY);
}

TEST_F(Enabled, EnablingNeedsAnOpenSourceAndAWindow) {
    TW_USERINTERFACE noWindow{0, 0, 0};
    EXPECT_EQ(send(DAT_USERINTERFACE, MSG_ENABLEDS, &noWindow), TWRC_FAILURE);
    EXPECT_EQ(session_.condition(&source_), TWCC_BADVALUE);
    EXPECT_EQ(send(DAT_USERINTERFACE, MSG_ENABLEDS, nullptr), TWRC_FAILURE);
    EXPECT_EQ(disable(), TWRC_FAILURE);
    EXPECT_EQ(session_.condition(&source_), TWCC_SEQERROR);
    // Not enabled: no message is the source's.
    TW_UINT16 what = 0;
    EXPECT_EQ(offer(win::MSG{window_, 0xBF00, source_.Id, 0, 0, {}}, &what), TWRC_NOTDSEVENT);

    ASSERT_EQ(enable(), TWRC_SUCCESS);
    EXPECT_EQ(enable(), TWRC_FAILURE);
    EXPECT_EQ(session_.condition(&source_), TWCC_SEQERROR);
    // An enabled source stays open.
    EXPECT_EQ(session_.closeSource(&source_), TWRC_FAILURE);
    // The condition is asked of the manager because MSG_CLOSEDS is addressed to it; failures of
    // messages sent to the source are read from the source.
    EXPECT_EQ(session_.condition(), TWCC_SEQERROR);
    // Enabled, capabilities are read but no longer set.
    TW_CAPABILITY cap{ICAP_UNITS, TWON_DONTCARE16, 0};
    ASSERT_EQ(session_.call(&source_, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS);
    // The container of a successful MSG_GET belongs to the caller, who must free it.
    win::GlobalFree(win::HGLOBAL(cap.hContainer));
    EXPECT_EQ(session_.call(&source_, DG_CONTROL, DAT_CAPABILITY, MSG_RESET, &cap), TWRC_FAILURE);
    EXPECT_EQ(session_.condition(&source_), TWCC_SEQERROR);
}

// What the manager takes of SANE's device records.
TEST(ManagerDevices, PeerRecordsAreCheckedAndCutToTheFields) {
    const std::string longName(40, 'n');
    // One character over the limit: such a record is dropped whole, not shortened.
    const std::string tooLong(twain::detail::kMaxDeviceText + 1, 't');
    const SANE_Device good{"net:host:dev", nullptr, "Model", "flatbed"};
    const SANE_Device nameless{nullptr, "V", "M", "T"};
    const SANE_Device empty{"", "V", "M", "T"};
    const SANE_Device huge{"x:1", tooLong.c_str(), "M", "T"};
    const SANE_Device cut{longName.c_str(), "Vendor", "Model", "T"};
    // Bad records stand before and between the good ones, to show that skipping one doesn't end
    // the copy; the null pointer does.
    const SANE_Device* list[] = {&nameless, &good, &empty, &huge, &cut, nullptr};

    std::vector<twain::detail::Device> devices = twain::detail::copyDevices(list);
    // Of the five records, good and cut remain. A null vendor is accepted and becomes empty text,
    // while a null or empty name rules a record out.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "net:host:dev");
    EXPECT_EQ(devices[0].vendor, "");
    EXPECT_EQ(devices[1].name, longName);
    EXPECT_TRUE(twain::detail::copyDevices(nullptr).empty());

    TW_IDENTITY id = twain::detail::sourceIdentity(devices[1]);
    // The field holds 33 characters and a terminator, so the 40-character name loses its last 7.
    EXPECT_EQ(productName(id), longName.substr(0, 33));
    EXPECT_EQ(id.ProductName[33], '\0');
    // A source is found by its whole name and by its name cut to the field.
    EXPECT_EQ(twain::detail::findDevice(devices, longName), &devices[1]);
    EXPECT_EQ(twain::detail::findDevice(devices, longName.substr(0, 33)), &devices[1]);
    // One character less than the cut name finds nothing: the match is not by prefix.
    EXPECT_EQ(twain::detail::findDevice(devices, longName.substr(0, 32)), nullptr);
}

}  // namespace

namespace {

// A source's capabilities as containers over its device's options.
class Capabilities : public Enabled {
  protected:
    void SetUp() override {
        // This skips Enabled::SetUp, which would open the manager and the source before the
        // configuration below is written.
        SessionTest::SetUp();
        twaintest::useSane(
            "number_of_devices 2\nresolution_min 1.0\nresolution_max 1200.0\n"
            "resolution_quant 1.0\nresolution 50.0\n");
        ASSERT_EQ(session_.openManager(), TWRC_SUCCESS);
        ASSERT_EQ(session_.openSource("", &source_), TWRC_SUCCESS);
    }
    // MSG_GET (or another message) of a capability; its container's bytes.
    TW_UINT16 get(TW_UINT16 capNumber, std::vector<uint8_t>* bytes, TW_UINT16* conType,
                  TW_UINT16 msg = MSG_GET) {
        TW_CAPABILITY cap{capNumber, TWON_DONTCARE16, 0};
        const TW_UINT16 rc = send(DAT_CAPABILITY, msg, &cap);
        // On failure the outputs keep their old contents and there is no container to free.
        if (rc != TWRC_SUCCESS) return rc;
        win::HGLOBAL mem(cap.hContainer);
        const auto* p = static_cast<const uint8_t*>(win::GlobalLock(mem));
        // The bytes are copied while the memory is locked, since the pointer is not to be used
        // after unlocking and the container is freed just below.
        bytes->assign(p, p + win::GlobalSize(mem));
        win::GlobalUnlock(mem);
        win::GlobalFree(mem);
        *conType = cap.ConType;
        return rc;
    }
    TW_UINT16 set(TW_UINT16 capNumber, TW_UINT16 itemType, TW_UINT32 item) {
        win::HGLOBAL mem = win::GlobalAlloc(win::GHND, sizeof(TW_ONEVALUE));
        auto* one = static_cast<TW_ONEVALUE*>(win::GlobalLock(mem));
        *one = {itemType, item};
        win::GlobalUnlock(mem);
        TW_CAPABILITY cap{capNumber, TWON_ONEVALUE, mem.value};
        const TW_UINT16 rc = send(DAT_CAPABILITY, MSG_SET, &cap);
        // The container stays the caller's after MSG_SET, so it is freed whether or not the source
        // took the value.
        win::GlobalFree(mem);
        return rc;
    }
};

TEST_F(Capabilities, OptionsBecomeContainersInTheSourcesUnits) {
    std::vector<uint8_t> b;
    TW_UINT16 type = 0;
    // The resolution range in dots per inch, then per centimetre.
    for (const auto& [units, scale] : {std::pair{TWUN_INCHES, 1.0}, {TWUN_CENTIMETERS, 2.54}}) {
        SCOPED_TRACE(units);
        // Units come first because the values read next are expressed in them.
        ASSERT_EQ(set(ICAP_UNITS, TWTY_UINT16, units), TWRC_SUCCESS);
        ASSERT_EQ(get(ICAP_XRESOLUTION, &b, &type), TWRC_SUCCESS);
        ASSERT_EQ(type, TWON_RANGE);
        TW_RANGE r;
        std::memcpy(&r, b.data(), sizeof r);
        EXPECT_EQ(+r.ItemType, TWTY_FIX32);
        EXPECT_NEAR(fromFix32(fix32Of(r.MinValue)), 1 / scale, 1e-4);
        // In centimetres the maximum is 1200 / 2.54, about 472.44, and the current value 50 /
        // 2.54, about 19.69. The tolerance leaves room for the 1/65536 steps of a TW_FIX32.
        EXPECT_NEAR(fromFix32(fix32Of(r.MaxValue)), 1200 / scale, 1e-4);
        EXPECT_NEAR(fromFix32(fix32Of(r.CurrentValue)), 50 / scale, 1e-4);
        ASSERT_EQ(get(ICAP_PHYSICALWIDTH, &b, &type), TWRC_SUCCESS);
        TW_ONEVALUE one;
        std::memcpy(&one, b.data(), sizeof one);
        // The width is 200 mm: about 7.874 inches in the first round and 20 cm in the second.
        EXPECT_NEAR(fromFix32(fix32Of(one.Item)), 200 / 25.4 * scale, 1e-4);
    }
    // Line art, grey and colour from the modes and depths; grey now.
    ASSERT_EQ(get(ICAP_PIXELTYPE, &b, &type), TWRC_SUCCESS);
    ASSERT_EQ(type, TWON_ENUMERATION);
    TW_ENUMERATION e;
    // Just the fixed header is copied; the items follow it in the container as packed 16-bit
    // values and are read separately from the offset of ItemList.
    std::memcpy(&e, b.data(), offsetof(TW_ENUMERATION, ItemList));
    ASSERT_EQ(+e.NumItems, 3u);
    EXPECT_EQ(+e.CurrentIndex, 1u);
    uint16_t items[3];
    std::memcpy(items, b.data() + offsetof(TW_ENUMERATION, ItemList), sizeof items);
    EXPECT_EQ(items[0], TWPT_BW);
    EXPECT_EQ(items[2], TWPT_RGB);
    ASSERT_EQ(set(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW), TWRC_SUCCESS);
    ASSERT_EQ(get(ICAP_PIXELFLAVOR, &b, &type, MSG_GETCURRENT), TWRC_SUCCESS);
    // Byte 2 is the low byte of the item, which follows the 16-bit item type of a one-value
    // container.
    EXPECT_EQ(b[2], TWPF_VANILLA);  // line art gives 1 for black

    const struct {
        TW_UINT16 cap, itemType;
        TW_UINT32 item;
        TW_UINT16 condition;
    } refused[] = {
        {ICAP_GAMMA, TWTY_FIX32, fix32Item(toFix32(2.2)), TWCC_BADCAP},  // SANE has none
        {ICAP_BITDEPTH, TWTY_UINT16, 4, TWCC_BADVALUE},
        {CAP_XFERCOUNT, TWTY_INT16, 0, TWCC_BADVALUE},
        {ICAP_UNITS, TWTY_UINT16, TWUN_PIXELS, TWCC_BADVALUE},
        {ICAP_XRESOLUTION, TWTY_FIX32, fix32Item(toFix32(1201)), TWCC_BADVALUE},
    };
    // The units are still centimetres from the loop above. A resolution of 1201 is out of range in
    // either unit, so that row doesn't depend on them.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.cap);
        EXPECT_EQ(set(r.cap, r.itemType, r.item), TWRC_FAILURE);
        EXPECT_EQ(session_.condition(&source_), r.condition);
    }
    EXPECT_EQ(get(ICAP_GAMMA, &b, &type), TWRC_FAILURE);
    EXPECT_EQ(session_.condition(&source_), TWCC_BADCAP);
    // No image before the transfer is ready.
    TW_IMAGEINFO info{};
    // This goes through call() because send() is fixed to DG_CONTROL.
    EXPECT_EQ(session_.call(&source_, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(session_.condition(&source_), TWCC_SEQERROR);
}

}  // namespace
