// Events of controls: the connection point of the event interface and
// firing to the connected sinks.
#include <afx/controlbase.h>
#include <win/comobject.h>

#include <iterator>
#include <new>
#include <vector>

namespace afx {

using namespace win;

// The control's one connection point; it lives as long as the control and
// counts its references on it.
class ControlBase::EventPoint final : public IConnectionPoint {
  public:
    explicit EventPoint(ControlBase& control) : control_(control) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        const bool known = iid == IID_IUnknown || iid == IID_IConnectionPoint;
        return answerInterface(known ? this : nullptr, object);
    }
    // Counting on the control means that a client holding only the connection point still keeps
    // the control alive, and control_ with it.
    ULONG AddRef() override { return control_.addRef(); }
    ULONG Release() override { return control_.release(); }

    HRESULT GetConnectionInterface(IID* iid) override {
        if (iid == nullptr) return E_POINTER;
        *iid = control_.eventIid_;
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override {
        if (container == nullptr) return E_POINTER;
        *container = &control_;
        control_.addRef();
        return S_OK;
    }
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
        if (sink == nullptr || cookie == nullptr) return E_POINTER;
        *cookie = 0;
        IDispatch* dispatch = nullptr;
        // The event interface is asked for first, and a sink that knows only IDispatch is taken as
        // well. Events are delivered through IDispatch::Invoke in either case. The reference
        // obtained here passes to the list and is given back by Unadvise.
        if (FAILED(sink->QueryInterface(control_.eventIid_, reinterpret_cast<void**>(&dispatch))) &&
            FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
            return CONNECT_E_CANNOTCONNECT;
        }
        try {
            // The cookie is advanced only after the entry is stored, so a failed push_back uses up
            // no number and leaves the caller's cookie at 0.
            control_.sinks_.push_back(Sink{control_.nextCookie_, dispatch});
        } catch (...) {
            dispatch->Release();
            return E_OUTOFMEMORY;
        }
        *cookie = control_.nextCookie_++;
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) override {
        auto& sinks = control_.sinks_;
        for (auto it = sinks.begin(); it != sinks.end(); ++it) {
            if (it->cookie == cookie) {
                IDispatch* dispatch = it->dispatch;
                // The entry leaves the list before the sink is released, because Release may run
                // the sink's destructor and that code may call back into the control. The iterator
                // is not used after the erase.
                sinks.erase(it);
                dispatch->Release();
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }
    HRESULT EnumConnections(IEnumConnections** connections) override {
        if (connections != nullptr) *connections = nullptr;
        return E_NOTIMPL;
    }

  private:
    ControlBase& control_;
};

// EventPoint is defined only in this source file, so the delete has to stand here, where the type
// is complete.
void ControlBase::freeEventPoint(EventPoint* point) {
    delete point;
}

HRESULT ControlBase::EnumConnectionPoints(IEnumConnectionPoints** points) {
    if (points != nullptr) *points = nullptr;
    return E_NOTIMPL;
}

HRESULT ControlBase::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    // A control that has set no event interface offers no connection point, not even to a caller
    // that asks for GUID_NULL.
    if (eventIid_ == GUID_NULL || iid != eventIid_) return CONNECT_E_NOCONNECTION;
    // Created at the first request and reused afterwards. The reference handed out is counted on
    // the control, so the object itself is freed through freeEventPoint and not by a Release.
    if (eventPoint_ == nullptr) {
        eventPoint_ = new (std::nothrow) EventPoint(*this);
        if (eventPoint_ == nullptr) return E_OUTOFMEMORY;
    }
    *point = eventPoint_;
    addRef();
    return S_OK;
}

const EventEntry* ControlBase::searchEvent(std::span<const EventEntry> map, DISPID id) const {
    for (size_t i = 0; i < map.size(); ++i) {
        if (map[i].id == id) {
            // Remembers the position as a hint for later lookups. It is an index into this map and
            // says nothing about another one.
            eventHint_.store(i, std::memory_order_relaxed);
            return &map[i];
        }
    }
    return nullptr;
}

// Takes the arguments in DISPPARAMS order, the last one first. What the sinks answer is ignored;
// FALSE means only that the list for more than eight sinks could not be allocated, and then no
// sink has been called.
BOOL ControlBase::fireEventArgs(DISPID id, VARIANT* reversed, UINT count) {
    const size_t n = sinks_.size();
    if (n == 0) return TRUE;
    DISPPARAMS params = {count != 0 ? reversed : nullptr, nullptr, count, 0};
    if (n == 1) {
        // The common case: one sink, held (with the control) through its call.
        IDispatch* sink = sinks_[0].dispatch;
        sink->AddRef();
        // The control is held too, since the handler may drop the client's last reference to it.
        // Its release comes last for the same reason.
        addRef();
        sink->Invoke(id, IID_NULL, 0x0409, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        sink->Release();
        release();
        return TRUE;
    }
    // The sinks of this moment, each held through its call: a handler may
    // connect, disconnect or let the control go.
    IDispatch* small[8];
    std::vector<IDispatch*> large;
    IDispatch** sinks = small;
    if (n > std::size(small)) {
        try {
            large.resize(n);
        } catch (...) {
            return FALSE;
        }
        sinks = large.data();
    }
    // The copy is finished before the first call, so changes to sinks_ cannot disturb the loop. A
    // sink that is disconnected by an earlier handler still gets this event, and one connected
    // meanwhile does not.
    for (size_t i = 0; i < n; ++i) {
        sinks[i] = sinks_[i].dispatch;
        sinks[i]->AddRef();
    }
    addRef();
    for (size_t i = 0; i < n; ++i) {
        // The sinks share one argument array, so what a handler writes through an argument by
        // reference is seen by the next sink.
        sinks[i]->Invoke(id, IID_NULL, 0x0409, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }
    for (size_t i = 0; i < n; ++i) sinks[i]->Release();
    release();
    return TRUE;
}

}  // namespace afx
