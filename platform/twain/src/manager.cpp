// DSM_Entry: application sessions, the status of the manager and of
// sources, and which triplet goes where.
#include "manager.h"

#include <qvsane/saneuse.h>
#include <sane/sane.h>
#include <twain/protocol.h>

#include <algorithm>
#include <new>

namespace twain::detail {

namespace {

// Unloading the library (or the process's end) closes what applications left open.
Manager theManager;

}  // namespace

Manager::~Manager() {
    // Takes the same lock as entry, so it waits for a call still running in another thread.
    std::lock_guard<std::mutex> lock(mutex_);
    closeAll();
}

void Manager::closeAll() {
    // The order counts: a running image is stopped before its handle is closed, and all handles
    // are closed before SANE is released.
    for (auto& app : apps_) {
        for (auto& source : app->sources) {
            stopImage(*source);
            sane_close(source->handle);
        }
    }
    apps_.clear();
    if (saneStarted_) qvSaneRelease();
    saneStarted_ = false;
    devicesListed_ = false;
    devices_.clear();
}

bool Manager::startSane() {
    // The flag makes the calls pair up: SANE is acquired once for all sessions, however many open,
    // and released once.
    if (saneStarted_) return true;
    if (!qvSaneAcquire()) return false;
    saneStarted_ = true;
    return true;
}

// SANE ends with the last session, so that the next one reads its
// configuration again.
void Manager::stopSaneWhenIdle() {
    if (!apps_.empty() || !saneStarted_) return;
    qvSaneRelease();
    saneStarted_ = false;
    // The list belongs to the SANE session that ends here, so the next call for devices has to
    // read it anew.
    devicesListed_ = false;
    devices_.clear();
}

Application* Manager::findApplication(TW_UINT32 id) {
    // Id 0 stands for an identity without a session.
    if (id == 0) return nullptr;
    for (auto& app : apps_) {
        if (app->id == id) return app.get();
    }
    return nullptr;
}

// Looks only among the application's own sources, so one application cannot reach another's by its
// Id.
Source* Manager::findSource(Application& app, TW_UINT32 id) {
    for (auto& source : app.sources) {
        if (source->identity.Id == id) return source.get();
    }
    return nullptr;
}

// MSG_OPENDSM: data points to the application's window handle, which the
// manager keeps but needs for nothing (enabling names its own window).
Manager::Answer Manager::openManager(TW_IDENTITY* origin, TW_MEMREF data) {
    if (data == nullptr) return fail(TWCC_BADVALUE);
    // An identity whose Id already belongs to a session cannot open a second one.
    if (findApplication(origin->Id) != nullptr) return fail(TWCC_SEQERROR);
    if (!startSane()) return fail(TWCC_BUMMER);
    auto app = std::make_unique<Application>();
    app->id = ++lastAppId_;
    app->parent = *static_cast<const TW_HANDLE*>(data);
    apps_.push_back(std::move(app));
    // The application sends this Id with each later call, and findApplication knows the session by
    // it.
    origin->Id = lastAppId_;
    return ok();
}

// MSG_CLOSEDSM: refused while the application still has sources open.
Manager::Answer Manager::closeManager(Application& app) {
    if (!app.sources.empty()) return fail(TWCC_SEQERROR);
    // The erase destroys the Application that app refers to, so nothing after it may use app.
    // entry looks the session up again for the same reason.
    apps_.erase(
        std::find_if(apps_.begin(), apps_.end(), [&](const auto& a) { return a.get() == &app; }));
    stopSaneWhenIdle();
    return ok();
}

// DAT_STATUS / MSG_GET: the condition code of the manager (no destination)
// or of a source, which reading clears.
Manager::Answer Manager::status(Application* app, TW_IDENTITY* dest, TW_MEMREF data) {
    auto* out = static_cast<TW_STATUS*>(data);
    if (out == nullptr) return fail(TWCC_BADVALUE);
    // Chooses whose condition is read: the manager's own without a session, otherwise the
    // application's, and with a destination the source's. A destination without a session, or with
    // an unknown Id, gives TWCC_BADDEST.
    TW_UINT16* kept = &condition_;
    if (app != nullptr) kept = &app->condition;
    if (dest != nullptr) {
        Source* source = app != nullptr ? findSource(*app, dest->Id) : nullptr;
        if (source == nullptr) return fail(TWCC_BADDEST);
        kept = &source->condition;
    }
    out->ConditionCode = *kept;
    out->Reserved = 0;
    *kept = TWCC_SUCCESS;
    return {TWRC_SUCCESS, TWCC_SUCCESS};
}

Manager::Answer Manager::managerTriplet(Application& app, TW_UINT32 dg, TW_UINT16 dat,
                                        TW_UINT16 msg, TW_MEMREF data) {
    if (dg != DG_CONTROL) return fail(TWCC_BADPROTOCOL);
    // Closing is handled before data is checked, as it needs none; the identity messages below do.
    if (dat == DAT_PARENT && msg == MSG_CLOSEDSM) return closeManager(app);
    if (dat != DAT_IDENTITY) return fail(TWCC_BADPROTOCOL);
    auto* identity = static_cast<TW_IDENTITY*>(data);
    if (identity == nullptr) return fail(TWCC_BADVALUE);
    switch (msg) {
        case MSG_GETFIRST:
            return getFirst(app, identity);
        case MSG_GETNEXT:
            return getNext(app, identity);
        case MSG_GETDEFAULT:
        case MSG_USERSELECT:  // no dialog: the default source is the choice
            return getDefault(identity);
        case MSG_OPENDS:
            return openSource(app, identity);
        case MSG_CLOSEDS:
            return closeSource(app, identity);
        default:
            return fail(TWCC_BADPROTOCOL);
    }
}

Manager::Answer Manager::sourceTriplet(Source& source, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                       TW_MEMREF data) {
    if (dg == DG_CONTROL && dat == DAT_USERINTERFACE) {
        // The cast follows from the triplet: dg, dat and msg alone tell what data points to.
        if (msg == MSG_ENABLEDS) return enable(source, static_cast<TW_USERINTERFACE*>(data));
        if (msg == MSG_DISABLEDS) return disable(source);
    } else if (dg == DG_CONTROL && dat == DAT_EVENT && msg == MSG_PROCESSEVENT) {
        return processEvent(source, static_cast<TW_EVENT*>(data));
    } else if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS) {
        return pendingTransfers(source, msg, static_cast<TW_PENDINGXFERS*>(data));
    } else if (dg == DG_CONTROL && dat == DAT_CAPABILITY) {
        return capability(source, msg, static_cast<TW_CAPABILITY*>(data));
    } else if (dg == DG_CONTROL && dat == DAT_SETUPMEMXFER) {
        // This triplet is in the control group but is handled with the image transfers.
        return imageTriplet(source, dat, msg, data);
    } else if (dg == DG_IMAGE && (dat == DAT_IMAGEINFO || dat == DAT_IMAGELAYOUT ||
                                  dat == DAT_IMAGEMEMXFER || dat == DAT_IMAGENATIVEXFER)) {
        return imageTriplet(source, dat, msg, data);
    }
    // Also reached by the user interface messages that neither branch above returns for.
    return fail(TWCC_BADPROTOCOL);
}

TW_UINT16 Manager::entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat,
                         TW_UINT16 msg, TW_MEMREF data) {
    // One lock covers the whole call, so calls from several threads run one after another and the
    // methods below need no locks.
    std::lock_guard<std::mutex> lock(mutex_);
    // Without an origin no session can be found, so the manager's own condition takes the code.
    if (origin == nullptr) {
        condition_ = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    Application* app = findApplication(origin->Id);
    try {
        Answer answer{};
        // Points to where this call's condition will be stored, for a later DAT_STATUS to read.
        // The branches below move it to the new session, the source or the manager.
        TW_UINT16* kept = app != nullptr ? &app->condition : &condition_;
        if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET) {
            answer = status(app, dest, data);
            // Returns before the store below, which would clear the application's condition when
            // only a source's was asked for.
            if (answer.rc == TWRC_SUCCESS) return answer.rc;
        } else if (dg == DG_CONTROL && dat == DAT_PARENT && msg == MSG_OPENDSM && dest == nullptr) {
            answer = openManager(origin, data);
            // Looked up again because openManager has just set the Id; after a failed open there
            // may be no session, and the manager keeps the condition.
            Application* opened = findApplication(origin->Id);
            if (opened != nullptr) kept = &opened->condition;
        } else if (app == nullptr) {
            // Apart from the status and opening the manager, nothing is served before a session
            // exists.
            answer = fail(TWCC_SEQERROR);
        } else if (dest == nullptr) {
            answer = managerTriplet(*app, dg, dat, msg, data);
            // Closing the manager ends the session, and its condition with it.
            if (findApplication(origin->Id) == nullptr) kept = &condition_;
        } else if (Source* source = findSource(*app, dest->Id)) {
            answer = sourceTriplet(*source, dg, dat, msg, data);
            // The source still exists here, since sources are closed through managerTriplet and
            // not through sourceTriplet.
            kept = &source->condition;
        } else {
            answer = fail(TWCC_BADDEST);
        }
        *kept = answer.cc;
        // No exception may pass into the application, which calls through a C interface, so both
        // handlers below turn one into a condition code and TWRC_FAILURE.
        return answer.rc;
    } catch (const std::bad_alloc&) {
        (app != nullptr ? app->condition : condition_) = TWCC_LOWMEMORY;
        return TWRC_FAILURE;
    } catch (...) {
        (app != nullptr ? app->condition : condition_) = TWCC_BUMMER;
        return TWRC_FAILURE;
    }
}

}  // namespace twain::detail

// C linkage and default visibility keep the plain name DSM_Entry, by which applications look the
// function up.
extern "C" __attribute__((visibility("default"))) twain::TW_UINT16 DSM_Entry(
    twain::TW_IDENTITY* origin, twain::TW_IDENTITY* dest, twain::TW_UINT32 dg, twain::TW_UINT16 dat,
    twain::TW_UINT16 msg, twain::TW_MEMREF data) {
    return twain::detail::theManager.entry(origin, dest, dg, dat, msg, data);
}
