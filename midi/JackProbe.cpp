#include "midi/JackProbe.h"

#include <jack/jack.h>

#include <mutex>

namespace velkaro {

namespace {

void IgnoreJackMessage(const char*) {}

}  // namespace

std::optional<double> JackServerPeriodMs() {
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        jack_set_error_function(&IgnoreJackMessage);
        jack_set_info_function(&IgnoreJackMessage);
    });
    jack_status_t status{};
    jack_client_t* client = jack_client_open("Velkaro probe", JackNoStartServer, &status);
    if (!client) return std::nullopt;
    const double rate = jack_get_sample_rate(client);
    const double period = rate > 0 ? 1000.0 * jack_get_buffer_size(client) / rate : 0.0;
    jack_client_close(client);
    return period;
}

}  // namespace velkaro
