// Enabled sources: enabling posts the source's event to the application's
// window, the application offers its messages back (MSG_PROCESSEVENT), and
// pending transfers end or are reset.
#include <win/error.h>
#include <win/message.h>
#include <win/window.h>

#include "manager.h"

namespace twain::detail {

namespace {

// The top 16 bits of a source event's lParam.
constexpr uint64_t kCookieMark = 0x5457;

// The pending count for the transfers left: 0xFFFF when there is no limit.
TW_UINT16 pendingOf(TW_INT16 remaining) {
    return remaining < 0 ? 0xFFFF : static_cast<TW_UINT16>(remaining);
}

}  // namespace

win::LPARAM eventCookie(uint32_t generation, SourceEvent event) {
    uint64_t v = (kCookieMark << 48) | (uint64_t{generation} << 8) | static_cast<uint32_t>(event);
    return static_cast<win::LPARAM>(v);
}

bool readCookie(win::LPARAM cookie, uint32_t generation, SourceEvent* event, bool* current) {
    uint64_t v = static_cast<uint64_t>(cookie);
    if ((v >> 48) != kCookieMark) return false;
    uint32_t kind = v & 0xFF;
    if (kind != static_cast<uint32_t>(SourceEvent::TransferReady) &&
        kind != static_cast<uint32_t>(SourceEvent::CloseRequest)) {
        return false;
    }
    *event = static_cast<SourceEvent>(kind);
    *current = static_cast<uint32_t>(v >> 8) == generation;
    return true;
}

// MSG_ENABLEDS. There is no source dialog: ShowUI is accepted and ignored,
// and the device starts its image at once; the source has it ready when
// the device did start (a feeder without documents, or any other failure
// of the device, refuses the enabling with its condition).
Manager::Answer Manager::enable(Source& source, TW_USERINTERFACE* ui) {
    if (ui == nullptr) return fail(TWCC_BADVALUE);
    if (source.state != 4) return fail(TWCC_SEQERROR);
    win::HWND parent(ui->hParent);
    if (!win::IsWindow(parent)) return fail(TWCC_BADVALUE);
    const bool feeder = feederInUse(source);
    const SANE_Status started = startImage(source);
    if (started != SANE_STATUS_GOOD) {
        if (started == SANE_STATUS_NO_DOCS && feeder) emptyFeeders_.insert(source.device);
        return fail(conditionOf(started));
    }
    if (feeder) emptyFeeders_.erase(source.device);
    source.feederOn = feeder;
    source.remaining = feeder ? source.xferCount : 1;
    ++source.generation;
    if (!win::PostMessageA(parent, kSourceEventMessage, source.identity.Id,
                           eventCookie(source.generation, SourceEvent::TransferReady))) {
        stopImage(source);
        return fail(win::GetLastError() == win::ERROR_NOT_ENOUGH_QUOTA ? TWCC_LOWMEMORY
                                                                       : TWCC_OPERATIONERROR);
    }
    source.parent = parent;
    source.state = 5;
    return ok();
}

// MSG_DISABLEDS: back to open; an event still queued is stale from now on.
Manager::Answer Manager::disable(Source& source) {
    if (source.state != 5) return fail(TWCC_SEQERROR);
    stopImage(source);
    ++source.generation;
    source.state = 4;
    return ok();
}

// MSG_PROCESSEVENT: a message of the source's own for this enabling moves
// it on; one of an earlier enabling is taken and means nothing; any other
// message is not the source's.
Manager::Answer Manager::processEvent(Source& source, TW_EVENT* event) {
    if (event == nullptr || event->pEvent == nullptr) return fail(TWCC_BADVALUE);
    event->TWMessage = MSG_NULL;
    const auto* msg = static_cast<const win::MSG*>(event->pEvent);
    SourceEvent kind{};
    bool current = false;
    if (source.state < 5 || msg->message != kSourceEventMessage || msg->hwnd != source.parent ||
        msg->wParam != source.identity.Id ||
        !readCookie(msg->lParam, source.generation, &kind, &current)) {
        return {TWRC_NOTDSEVENT, TWCC_SUCCESS};
    }
    if (current && source.state == 5) {
        if (kind == SourceEvent::TransferReady) {
            source.state = 6;
            source.pending = pendingOf(source.remaining);
            event->TWMessage = MSG_XFERREADY;
        } else {
            event->TWMessage = MSG_CLOSEDSREQ;
        }
    }
    return {TWRC_DSEVENT, TWCC_SUCCESS};
}

// DAT_PENDINGXFERS: MSG_ENDXFER ends the transfer under way (6 or 7) and
// says how many are left: a feeder starts its next sheet while transfers
// remain, and has none left when it runs out of documents; MSG_RESET drops
// them all (6).
Manager::Answer Manager::pendingTransfers(Source& source, TW_UINT16 msg, TW_PENDINGXFERS* pending) {
    if (pending == nullptr) return fail(TWCC_BADVALUE);
    if (msg == MSG_ENDXFER) {
        if (source.state != 6 && source.state != 7) return fail(TWCC_SEQERROR);
        stopImage(source);
        if (source.remaining > 0) --source.remaining;
        source.pending = 0;
        if (source.remaining != 0 && feederInUse(source)) {
            const SANE_Status next = startImage(source);
            if (next == SANE_STATUS_GOOD) {
                source.pending = pendingOf(source.remaining);
            } else {
                if (next == SANE_STATUS_NO_DOCS) emptyFeeders_.insert(source.device);
                source.remaining = 0;
            }
        }
    } else if (msg == MSG_RESET) {
        if (source.state != 6) return fail(TWCC_SEQERROR);
        stopImage(source);
        source.remaining = 0;
        source.pending = 0;
    } else {
        return fail(TWCC_BADPROTOCOL);
    }
    source.state = source.pending > 0 ? 6 : 5;
    pending->Count = source.pending;
    pending->Reserved = 0;
    return ok();
}

}  // namespace twain::detail
