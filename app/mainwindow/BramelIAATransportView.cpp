/*
 * Drives the JACK server's transport and draws the bar that controls it. A timer asks ten times a
 * second whether a host is connected and whether the transport rolls, and the play button shows
 * the last state read, not the last tap. Taps go straight to the transport. The JACK client is
 * opened by the first call that needs it, so transport calls begin with open_() and have their own
 * answer for failure. The bar must be owned by a shared pointer before start(), because the timer
 * and the notification handlers hold it weakly.
 */
#include "app/mainwindow/BramelIAATransportView.h"

#include "app/engine/BramelAudioSession.h"
#include "platform/dispatch/BoundedServerCalls.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageRenderer.h"

#include <jack/jack.h>
#include <jack/transport.h>

#include <cctype>

namespace vesk::bramel {

using orvane::platform::ui::Button;
using orvane::platform::ui::Color;
namespace ControlEvent = orvane::platform::ui::ControlEvent;
using orvane::platform::ui::ControlState;
using orvane::platform::ui::Rect;

// ---- JACK transport -----------------------------------------------------------------------------------

struct JackHostTransport::Client {
    // Null until an open succeeds, so destroying an unopened Client makes no call to the server.
    jack_client_t* client = nullptr;
    ~Client() {
        if (client != nullptr)
            jack_client_close(client);
    }
};

JackHostTransport::JackHostTransport(std::string ourClient) : ourClient_(std::move(ourClient)) {}
// Opening and closing the client wait for the server's answer: made on a worker for a bounded time, so
// a server that does not answer never holds the main thread (a client it opens late is closed there).
JackHostTransport::~JackHostTransport() {
    orvane::platform::dispatch::BoundedServerCalls::jack().release(std::move(client_));
}

// Opens the client on first use and keeps it for later calls. A failure leaves client_ null, and
// the next transport call tries again.
bool JackHostTransport::open_() {
    if (client_ != nullptr)
        return true;
    // The holder is shared with the worker because the wait can end while jack_client_open is
    // still under way; the worker then still writes into memory that exists, although this
    // function has returned.
    auto opening = std::make_shared<std::unique_ptr<Client>>(std::make_unique<Client>());
    const std::string name = ourClient_ + "-transport";
    const bool answered = orvane::platform::dispatch::BoundedServerCalls::jack().run(
        [opening, name] {
            // JackNoStartServer makes the open fail when no server runs, rather than launching
            // one. JACK may alter a name that is already taken; nothing here looks this client up
            // by name, so that does not matter.
            jack_status_t status{};
            (*opening)->client = jack_client_open(name.c_str(), JackNoStartServer, &status);
        },
        [opening] { opening->reset(); });
    // An answer alone is not enough: with no server running the call can return in time and still
    // give a null client.
    if (!answered || (*opening)->client == nullptr)
        return false;
    client_ = std::move(*opening);
    return true;
}

// True means the request was sent, not that the transport rolls: jack_transport_start reports
// nothing back, so the result has to be read with rolling().
bool JackHostTransport::start() {
    if (!open_())
        return false;
    jack_transport_start(client_->client);
    return true;
}

bool JackHostTransport::stop() {
    if (!open_())
        return false;
    jack_transport_stop(client_->client);
    return true;
}

bool JackHostTransport::locate(std::uint64_t frame) {
    return open_() && jack_transport_locate(client_->client, jack_nframes_t(frame)) == 0;
}

// Starting counts as rolling because JACK passes through it while slow-sync clients get ready; the
// play button would otherwise stay on "play" meanwhile. No value means the state is unknown, which
// updateState() keeps apart from stopped.
std::optional<bool> JackHostTransport::rolling() {
    if (!open_())
        return std::nullopt;
    const jack_transport_state_t state = jack_transport_query(client_->client, nullptr);
    return state == JackTransportRolling || state == JackTransportStarting;
}

// Zero is also the answer without a client, so a caller cannot tell that case from a transport
// standing at its start.
std::uint64_t JackHostTransport::frame() {
    if (!open_())
        return 0;
    jack_position_t position{};
    jack_transport_query(client_->client, &position);
    return position.frame;
}

std::string JackHostTransport::hostName() {
    if (!open_())
        return {};
    // JACK port names read "client:port" and the pattern is a regular expression. The anchor and
    // the colon keep it to our own ports: for "Orvane" it matches "Orvane:..." but not
    // "Orvane-transport:...".
    const std::string pattern = "^" + ourClient_ + ":";
    const char** ports = jack_get_ports(client_->client, pattern.c_str(), nullptr, JackPortIsOutput);
    std::string host;
    // Walks our output ports in the server's order and stops at the first one that yields a host.
    // Both lists end with a null entry, and either can be null when there is nothing to list.
    for (std::size_t i = 0; ports != nullptr && ports[i] != nullptr && host.empty(); ++i) {
        jack_port_t* port = jack_port_by_name(client_->client, ports[i]);
        const char** peers = port != nullptr ? jack_port_get_all_connections(client_->client, port) : nullptr;
        for (std::size_t j = 0; peers != nullptr && peers[j] != nullptr; ++j) {
            const std::string peer = peers[j];
            const std::string client = peer.substr(0, peer.find(':'));
            // "system" is the client name of JACK's sound card ports, which are connected in
            // ordinary playback and are no host.
            if (client != "system" && client != ourClient_) {
                host = client;
                break;
            }
        }
        // Lists returned by JACK belong to the caller and must go back through jack_free. The
        // break above leaves only the inner loop, so this also runs when a host was found.
        if (peers != nullptr)
            jack_free(peers);
    }
    if (ports != nullptr)
        jack_free(ports);
    return host;
}

// ---- The bar ------------------------------------------------------------------------------------------

std::string HostInitials(const std::string& hostName) {
    std::string initials;
    // A word starts at a letter or digit that follows something else, or at the beginning. "drum
    // machine 2" gives "DM", as the limit of two is reached before the digit; "a2j" gives "A",
    // because the 2 continues a word. An empty name gives an empty string.
    bool wordStart = true;
    for (const char c : hostName) {
        const bool letter = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (letter && wordStart && initials.size() < 2)
            initials += char(std::toupper(static_cast<unsigned char>(c)));
        wordStart = !letter;
    }
    return initials;
}

namespace {

const Color kGrey = Color::rgb255(235, 235, 235);
const Color kRecordRed = Color::rgb255(235, 0, 41);
// The grey of a button that cannot act here.
constexpr double kUnavailableAlpha = 0.3;

// The buttons' pictures, drawn at the screen's scale into 44 x 44 points.
orvane::platform::ui::Image
drawImage(const std::function<void(orvane::platform::ui::GraphicsContext&, const Rect&)>& draw) {
    const double size = BramelIAATransportView::kButtonSize;
    return orvane::platform::ui::renderImage(
        {size, size}, orvane::platform::ui::mainScreenScale(),
        [&](orvane::platform::ui::GraphicsContext& context) { draw(context, Rect(0, 0, size, size)); });
}

// Takes dx and dy off both sides: the 44 x 44 bounds inset by 12 and 10 become x 12 to 32 and y 10
// to 34.
Rect inset(const Rect& r, double dx, double dy) {
    return Rect(r.minX() + dx, r.minY() + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}

void triangle(orvane::platform::ui::GraphicsContext& context, const Rect& r, bool pointsLeft) {
    orvane::platform::ui::Path path;
    if (pointsLeft) {
        path.moveTo({r.maxX(), r.minY()});
        path.lineTo({r.minX(), r.midY()});
        path.lineTo({r.maxX(), r.maxY()});
    } else {
        path.moveTo({r.minX(), r.minY()});
        path.lineTo({r.maxX(), r.midY()});
        path.lineTo({r.minX(), r.maxY()});
    }
    path.close();
    context.fillPath(path, kGrey);
}

} // namespace

BramelIAATransportView::BramelIAATransportView(std::unique_ptr<HostTransport> transport,
                                               std::function<bool()> connected)
    : View(Rect(0, 0, 4 * kButtonSize, kButtonSize)), m_transport(std::move(transport)),
      m_connected(std::move(connected)) {
    setBackgroundColor(Color{0, 0, 0, 0.5});
    setClipsToBounds(true);
    layer().setCornerRadius(6);
    auto makeButton = [this](int index) {
        auto button = std::make_shared<Button>(Rect(kButtonSize * index, 0, kButtonSize, kButtonSize));
        button->setBackgroundColor(Color{0, 0, 0, 0});
        addSubview(button);
        return button;
    };
    m_rewind = makeButton(0);
    m_rewind->setBackgroundImage(drawImage([](auto& context, const Rect& bounds) {
        const Rect r = inset(bounds, 12, 10);
        triangle(context, r, true);
        // The bar stands over the triangle's tip: with r starting at x 12 it covers 11 to 13.
        context.fillRect(Rect(r.minX() - 1, r.minY(), 2, r.size.height), kGrey);
    }));
    m_play = makeButton(1);
    m_play->setBackgroundImage(drawImage(
        [](auto& context, const Rect& bounds) { triangle(context, inset(bounds, 12, 10), false); }));
    m_play->setBackgroundImage(
        drawImage([](auto& context, const Rect& bounds) {
            // Two bars 4 points wide, centred 5 points either side of the middle: around x 22 they
            // cover 15 to 19 and 25 to 29.
            const Rect r = inset(bounds, 12, 10);
            context.fillRect(Rect(r.midX() - 5 - 2, r.minY() + 2, 4, r.size.height - 4), kGrey);
            context.fillRect(Rect(r.midX() + 5 - 2, r.minY() + 2, 4, r.size.height - 4), kGrey);
        }),
        ControlState::Selected);
    m_record = makeButton(2);
    // A ring with a dot: full red at rest, half alpha while the host records; grey when the button cannot
    // record (a half-alpha red would say "recording").
    auto recordImage = [](const Color& colour) {
        return drawImage([colour](auto& context, const Rect& bounds) {
            // The ring's box is 28 points wide and the dot's 16, centred in it.
            const Rect ring = inset(bounds, 8, 8);
            context.strokeEllipse(ring, colour, 3);
            context.fillEllipse(inset(ring, 6, 6), colour);
        });
    };
    m_record->setBackgroundImage(recordImage(kRecordRed));
    m_record->setBackgroundImage(recordImage(kRecordRed.withAlpha(0.5)), ControlState::Selected);
    m_record->setBackgroundImage(recordImage(kGrey.withAlpha(kUnavailableAlpha)), ControlState::Disabled);
    // Recording has no counterpart in the JACK transport: the button is disabled and sends nothing.
    m_record->setEnabled(false);
    m_app = makeButton(3);
    m_initials = std::make_shared<orvane::platform::ui::Label>(Rect(4, 4, kButtonSize - 8, kButtonSize - 8));
    m_initials->setBackgroundColor(Color::rgb255(90, 90, 90));
    m_initials->setTextColor(kGrey);
    m_initials->setTextAlignment(orvane::platform::ui::TextAlignment::Center);
    // The label covers most of the tile, so it lets touches through to the button beneath.
    m_initials->setUserInteractionEnabled(false);
    m_app->addSubview(m_initials);
    m_rewind->addTarget(
        this, [this](orvane::platform::ui::Control&, std::uint32_t) { rewind(); }, ControlEvent::TouchDown);
    m_play->addTarget(
        this, [this](orvane::platform::ui::Control&, std::uint32_t) { togglePlayback(); },
        ControlEvent::TouchDown);
    // Comes last because it fills m_initials. It also gives the bar its first visibility, so a bar
    // made without a host starts hidden.
    connectionChanged();
}

BramelIAATransportView::~BramelIAATransportView() {
    // Null when start() was never called.
    if (m_poll)
        m_poll->invalidate();
}

void BramelIAATransportView::start() {
    // The reader holds the bar weakly: it ends with the bar.
    std::weak_ptr<View> bar = shared_from_this();
    // Each tick holds the bar strongly only while it runs, so the timer does not keep the bar
    // alive.
    m_poll =
        orvane::platform::ui::Timer::schedule(kPollSeconds, true, [bar](orvane::platform::ui::Timer& timer) {
            auto self = std::static_pointer_cast<BramelIAATransportView>(bar.lock());
            if (self == nullptr) {
                timer.invalidate();
                return;
            }
            // Catches a connection change that no notification announced. It runs before the state
            // is read, so the name and visibility are already right for the new host.
            if (self->connected() != self->m_wasConnected)
                self->connectionChanged();
            self->updateState();
        });
    m_observers.add(kApplicationDidEnterBackgroundNotification,
                    [bar](const orvane::platform::foundation::Notification&) {
                        // The work is handed to the main run loop because the bar may only be
                        // touched there. The bar is locked inside the handed-over block, so a bar
                        // that has gone by then is skipped.
                        orvane::platform::foundation::RunLoop::main().perform([bar] {
                            if (auto self = std::static_pointer_cast<BramelIAATransportView>(bar.lock()))
                                self->didEnterBackground();
                        });
                    });
    m_observers.add(kApplicationWillEnterForegroundNotification,
                    [bar](const orvane::platform::foundation::Notification&) {
                        orvane::platform::foundation::RunLoop::main().perform([bar] {
                            if (auto self = std::static_pointer_cast<BramelIAATransportView>(bar.lock()))
                                self->willEnterForeground();
                        });
                    });
    m_observers.add(BramelEventIAAConnectionChanged,
                    [bar](const orvane::platform::foundation::Notification&) {
                        orvane::platform::foundation::RunLoop::main().perform([bar] {
                            if (auto self = std::static_pointer_cast<BramelIAATransportView>(bar.lock()))
                                self->connectionChanged();
                        });
                    });
}

void BramelIAATransportView::togglePlayback() {
    if (!connected())
        return;
    // Decides by the state last read, which may be one poll old. m_playing is left alone here: the
    // picture changes when updateState() sees the transport move, so a refused start never shows
    // as playing.
    if (m_playing) {
        m_transport->stop();
    } else {
        m_transport->start();
    }
    updateTransportControls_();
}

void BramelIAATransportView::rewind() {
    if (!connected())
        return;
    m_transport->locate(0);
    updateTransportControls_();
}

void BramelIAATransportView::updateState() {
    if (!connected() || !m_inForeground)
        return;
    const auto rolling = m_transport->rolling();
    // Without an answer the last known state stays on the button instead of dropping to "stopped".
    if (!rolling)
        return;
    m_playing = *rolling;
    updateTransportControls_();
}

void BramelIAATransportView::connectionChanged() {
    // Remembering the answer keeps the timer from calling this again until it changes. The host's
    // name is read here only, not at each tick.
    m_wasConnected = connected();
    m_hostName = m_wasConnected ? m_transport->hostName() : std::string();
    m_initials->setText(HostInitials(m_hostName));
    m_initials->setHidden(m_hostName.empty());
    setUserInteractionEnabled(m_wasConnected);
    setHidden(!m_wasConnected);
}

void BramelIAATransportView::willEnterForeground() {
    m_inForeground = true;
    // Reading was suspended in the background, so the button is brought up to date at once rather
    // than at the next tick.
    updateState();
}

void BramelIAATransportView::updateTransportControls_() {
    m_play->setSelected(m_playing);
}

void RegisterInterAppTransportBar(BramelAppScreens& screens) {
    screens.transportBar =
        [](const BramelAppContext& context) -> std::shared_ptr<orvane::platform::ui::View> {
        // The name must be the client name the engine's output ports carry, since hostName()
        // searches for ports under it. start() follows construction because it needs the shared
        // pointer made here.
        auto bar = std::make_shared<BramelIAATransportView>(std::make_unique<JackHostTransport>("Orvane"),
                                                            context.interAppConnected);
        bar->start();
        return bar;
    };
}

} // namespace vesk::bramel
