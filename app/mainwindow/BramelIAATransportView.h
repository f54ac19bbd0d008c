// The transport bar shown on the performance screen while another application takes our audio output:
// rewind, play/pause and record for the host's transport, and a tile with the host's initials. Over
// JACK the host's transport is the server's transport: play starts or stops it, rewind locates frame 0;
// recording has no counterpart (the record button is dimmed and sends nothing); the tile does nothing.
// The state is read on the main thread while a host is connected and the app is in the foreground.
// Main thread only.
#pragma once

#include "app/mainwindow/BramelAppScreens.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Timer.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace vesk::bramel {

// The host's transport as the bar drives it.
class HostTransport {
public:
    virtual ~HostTransport() = default;
    // False when the transport cannot be reached.
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual bool locate(std::uint64_t frame) = 0;
    // Rolling (or starting); nothing when the transport cannot be reached.
    virtual std::optional<bool> rolling() = 0;
    // The frame the transport stands at.
    virtual std::uint64_t frame() = 0;
    // The name of the application connected to our output; empty when none.
    virtual std::string hostName() = 0;
};

// The JACK server's transport, through a client of its own ("<ourClient>-transport"); the host is the
// first client other than the sound card's that takes our client's output.
class JackHostTransport final : public HostTransport {
public:
    explicit JackHostTransport(std::string ourClient);
    ~JackHostTransport() override;
    bool start() override;
    bool stop() override;
    bool locate(std::uint64_t frame) override;
    std::optional<bool> rolling() override;
    std::uint64_t frame() override;
    std::string hostName() override;

private:
    bool open_();
    struct Client;
    std::string ourClient_;
    std::unique_ptr<Client> client_;
};

// The initials a host's tile shows: the first letter of up to two words of its name, upper case.
std::string HostInitials(const std::string& hostName);

class BramelIAATransportView final : public orvane::platform::ui::View {
public:
    static constexpr double kButtonSize = 44.0;
    static constexpr double kPollSeconds = 0.1;

    // `connected` tells whether another application takes our output.
    BramelIAATransportView(std::unique_ptr<HostTransport> transport, std::function<bool()> connected);
    ~BramelIAATransportView() override;
    // Starts the state reading (the bar must be owned by a shared pointer).
    void start();

    bool connected() const { return m_connected ? m_connected() : false; }
    bool playing() const { return m_playing; }
    bool inForeground() const { return m_inForeground; }
    const std::string& hostName() const { return m_hostName; }
    const std::shared_ptr<orvane::platform::ui::Button>& rewindButton() const { return m_rewind; }
    const std::shared_ptr<orvane::platform::ui::Button>& playButton() const { return m_play; }
    const std::shared_ptr<orvane::platform::ui::Button>& recordButton() const { return m_record; }
    const std::shared_ptr<orvane::platform::ui::Button>& appButton() const { return m_app; }

    void togglePlayback();
    void rewind();
    // Reads the host's state (only while connected and in the foreground).
    void updateState();
    // A connection change: the host's name and tile are read again.
    void connectionChanged();
    void didEnterBackground() { m_inForeground = false; }
    void willEnterForeground();

private:
    void updateTransportControls_();
    std::unique_ptr<HostTransport> m_transport;
    std::function<bool()> m_connected;
    bool m_inForeground = true;
    bool m_playing = false;
    bool m_wasConnected = false;
    std::string m_hostName;
    std::shared_ptr<orvane::platform::ui::Button> m_rewind, m_play, m_record, m_app;
    std::shared_ptr<orvane::platform::ui::Label> m_initials;
    std::shared_ptr<orvane::platform::ui::Timer> m_poll;
    orvane::platform::ui::NotificationObservers m_observers;
};

// Fills the screens' transport-bar slot with the JACK transport bar.
void RegisterInterAppTransportBar(BramelAppScreens& screens);

} // namespace vesk::bramel
