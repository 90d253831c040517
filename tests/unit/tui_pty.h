// A pseudo-terminal for tests of the terminal layer: the program side (slave) and the
// screen side (master) that tests type into and read the output from.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tui/prompt.h"

namespace vlx::tui {

using namespace std::chrono_literals;

class Pty {
public:
    Pty(unsigned short rows = 24, unsigned short cols = 80) {
        struct winsize ws {};
        ws.ws_row = rows;
        ws.ws_col = cols;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
    }
    ~Pty() {
        ::close(master_);
        ::close(slave_);
    }
    int slave() const { return slave_; }
    int master() const { return master_; }
    PromptTerminal terminal(bool colored = false) const { return PromptTerminal{slave_, slave_, colored}; }

    // Reads until `text` appears after everything matched before; false on time-out.
    bool wait_for(std::string_view text, std::chrono::milliseconds timeout = 5s) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            auto found = screen_.find(text, matched_);
            if (found != std::string::npos) {
                matched_ = found + text.size();
                return true;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            struct pollfd pfd {
                master_, POLLIN, 0
            };
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) screen_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Reads whatever arrives within a short time.
    const std::string& drain() {
        wait_for("\x01never\x01", 100ms);
        return screen_;
    }
    void type(std::string_view bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    const std::string& screen() const { return screen_; }

    // Whether the slave side is back in the kernel's line mode with echo.
    bool cooked() const {
        struct termios t {};
        if (::tcgetattr(slave_, &t) != 0) return false;
        return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG);
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string screen_;
    std::size_t matched_ = 0;
};

}  // namespace vlx::tui
