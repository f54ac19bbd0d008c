/*
 * Packets are taken apart into bytes, and a small state machine gathers them until a message is
 * complete and goes to the owner. The status byte decides how many data bytes follow and fixes the
 * message's time stamp. Short messages, SysEx and single-byte messages each have their own buffer,
 * so a clock byte can be delivered amid either of the others without disturbing it.
 */
#include "app/midi/MidiInputConnection.h"

MidiInputConnection::MidiInputConnection(MidiMessageSink* sink, bool isVirtualDestination)
    : isVirtual(isVirtualDestination), owner(sink) {
    m_message.reserve(3);
    m_sysEx.reserve(kMaxSysExBytes);
    m_single.resize(1);
}

void MidiInputConnection::ReadProc(const orvane::platform::midi::Packet* packets, std::size_t count,
                                   std::uint64_t now) {
    for (std::size_t p = 0; p < count; ++p) {
        const auto& packet = packets[p];
        const std::uint64_t time = packet.time != 0 ? packet.time : now;
        for (std::size_t i = 0; i < packet.length && packet.bytes != nullptr; ++i) {
            ParseByte(time, packet.bytes[i]);
        }
    }
}

void MidiInputConnection::Deliver_(std::uint64_t time, const std::vector<std::uint8_t>& bytes) {
    if (owner != nullptr) {
        owner->HandleMessage(*this, uniqueId, time, bytes);
    }
}

void MidiInputConnection::ParseByte(std::uint64_t time, std::uint8_t byte) {
    if (byte & 0x80) {
        // A new status byte in this chain of cases abandons whatever was unfinished; an open SysEx
        // cut off this way is not delivered.
        if (byte < 0xC0 || (byte >= 0xE0 && byte < 0xF0)) {
            m_messageTime = time;
            m_message.assign(1, byte);
            m_state = kThreeByteFirst;
        } else if (byte < 0xE0) {
            m_messageTime = time;
            m_message.assign(1, byte);
            m_state = kTwoByte;
        } else if (byte == 0xF0) {
            m_messageTime = time;
            m_sysEx.assign(1, byte);
            m_state = kSysEx;
        } else if (byte == 0xF2) {
            m_messageTime = time;
            m_message.assign(1, byte);
            m_state = kThreeByteFirst;
        } else if (byte == 0xF7) {
            if (m_state == kSysEx) {
                m_sysEx.push_back(byte);
                m_state = kIdle;
                // The state is already idle when the sink is called. The sink gets a reference to
                // this buffer, which the next SysEx overwrites.
                Deliver_(m_messageTime, m_sysEx);
            } else if (m_state == kSysExTooLong) {
                m_state = kIdle; // the over-long message ends here, undelivered
            }
        } else if (byte == 0xF6 || byte == 0xF8 || byte == 0xFA || byte == 0xFB || byte == 0xFC ||
                   byte == 0xFE || byte == 0xFF) {
            // m_state stays as it is, so an interrupted message goes on with the next data byte.
            // The stamp is this byte's own, not m_messageTime.
            m_single[0] = byte;
            Deliver_(time, m_single);
        } else {
            m_state = kIdle; // F1, F3, F4, F5, F9, FD
        }
        return;
    }
    switch (m_state) {
    case kSysEx:
        // Room for the closing F7 stays free; a longer message is dropped whole.
        if (m_sysEx.size() + 1 >= kMaxSysExBytes) {
            m_sysEx.clear();
            m_state = kSysExTooLong;
        } else {
            m_sysEx.push_back(byte);
        }
        break;
    case kThreeByteFirst:
        m_message.push_back(byte);
        m_state = kThreeByteSecond;
        break;
    case kThreeByteSecond:
        m_message.push_back(byte);
        m_state = kIdle;
        Deliver_(m_messageTime, m_message);
        break;
    case kTwoByte:
        m_message.push_back(byte);
        m_state = kIdle;
        Deliver_(m_messageTime, m_message);
        break;
    default:
        break; // idle, or inside a dropped SysEx
    }
}
