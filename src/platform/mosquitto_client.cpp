#include "platform/mosquitto_client.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace rocof {
namespace {

using Steady = std::chrono::steady_clock;

struct LibraryUse {
  LibraryUse() { mosquitto_lib_init(); }
};

// Why the broker's certificate was refused in the last handshake on this
// thread ("unable to get local issuer certificate", "hostname mismatch"):
// OpenSSL's own error only says "certificate verify failed". The host is the
// one the handshake is for.
thread_local std::string lastVerifyProblem;
thread_local std::string handshakeHost;

void noteVerifyProblem(const SSL* ssl) {
  const long result = SSL_get_verify_result(ssl);
  if (result == X509_V_OK) return;
  // libmosquitto checks the certificate's name itself, and refuses one for
  // another host without naming a reason.
  lastVerifyProblem = result == X509_V_ERR_UNSPECIFIED
                          ? "hostname mismatch: it is not for " + handshakeHost
                          : std::string(X509_verify_cert_error_string(result));
}

void watchHandshake(const SSL* ssl, int where, int /*value*/) {
  if ((where & SSL_CB_ALERT) == 0 || (where & SSL_CB_WRITE) == 0) return;
  noteVerifyProblem(ssl);
}

}  // namespace

struct MosquittoClient::Callbacks {
  static MosquittoClient& of(void* data) { return *static_cast<MosquittoClient*>(data); }

  static void onConnect(mosquitto* /*client*/, void* data, int code, int /*flags*/,
                        const mosquitto_property* /*properties*/) {
    MosquittoClient& c = of(data);
    const char* reason = c.protocol_ == MqttProtocol::V5 ? mosquitto_reason_string(code)
                                                         : mosquitto_connack_string(code);
    c.session_->connectAnswered(Steady::now(), code, reason);
  }

  static void onDisconnect(mosquitto* /*client*/, void* data, int code,
                           const mosquitto_property* /*properties*/) {
    MosquittoClient& c = of(data);
    c.session_->disconnected(code >= PublishSession::FirstFailureCode
                                 ? mosquitto_reason_string(code)
                                 : c.errorText(code));
  }

  static void onPublish(mosquitto* /*client*/, void* data, int id, int reason,
                        const mosquitto_property* /*properties*/) {
    of(data).session_->published(Steady::now(), id, reason, mosquitto_reason_string(reason));
  }

  static void onLog(mosquitto* client, void* data, int level, const char* text) {
    if (level != MOSQ_LOG_ERR || text == nullptr) return;
    // A broker that answers at once ends the handshake inside
    // mosquitto_connect, before the watcher is set on the connection. Its
    // error is logged while libmosquitto still holds the connection (it
    // frees it, and forgets it, only after): the refused certificate is
    // read there.
    if (lastVerifyProblem.empty()) {
      if (const auto* ssl = static_cast<const SSL*>(mosquitto_ssl_get(client))) {
        noteVerifyProblem(ssl);
      }
    }
    std::string line = text;
    // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"
    if (const auto colons = line.rfind("::"); colons != std::string::npos) {
      line = line.substr(colons + 2);
    }
    of(data).lastLogError_ = line;
  }
};

MosquittoClient::MosquittoClient(const MqttSettings& settings) : settings_(settings) {
  static LibraryUse library;
}

MosquittoClient::~MosquittoClient() {
  close();
}

std::string MosquittoClient::errorText(int code) const {
  if (code == MOSQ_ERR_ERRNO) return std::strerror(errno);
  if (code == MOSQ_ERR_TLS && !lastVerifyProblem.empty()) {
    return "TLS: the broker's certificate is refused: " + lastVerifyProblem;
  }
  if (code == MOSQ_ERR_TLS && !lastLogError_.empty()) return "TLS: " + lastLogError_;
  return mosquitto_strerror(code);
}

std::string MosquittoClient::connect(const ConnectRequest& request) {
  lastLogError_.clear();
  lastVerifyProblem.clear();
  handshakeHost = settings_.url.host;
  protocol_ = request.protocol;
  client_ = mosquitto_new(request.clientId.c_str(), true, this);
  if (client_ == nullptr) return std::string("cannot make an MQTT client: ") + std::strerror(errno);
  mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION,
                       protocol_ == MqttProtocol::V5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
  mosquitto_connect_v5_callback_set(client_, &Callbacks::onConnect);
  mosquitto_disconnect_v5_callback_set(client_, &Callbacks::onDisconnect);
  mosquitto_publish_v5_callback_set(client_, &Callbacks::onPublish);
  mosquitto_log_callback_set(client_, &Callbacks::onLog);
  const MqttMessage& will = request.will;
  mosquitto_will_set(client_, will.topic.c_str(), static_cast<int>(will.payload.size()),
                     will.payload.data(), will.qos, will.retain);
  if (!settings_.url.user.empty()) {
    mosquitto_username_pw_set(client_, settings_.url.user.c_str(),
                              settings_.password ? settings_.password->c_str() : nullptr);
  }
  if (settings_.url.tls) {
    if (!settings_.caFile) mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    if (settings_.caFile || settings_.certFile) {
      const int code =
          mosquitto_tls_set(client_, settings_.caFile ? settings_.caFile->c_str() : nullptr,
                            settings_.caFile ? nullptr : "/etc/ssl/certs",
                            settings_.certFile ? settings_.certFile->c_str() : nullptr,
                            settings_.keyFile ? settings_.keyFile->c_str() : nullptr, nullptr);
      if (code != MOSQ_ERR_SUCCESS) return "the TLS settings cannot be used: " + errorText(code);
    }
  }
  const int code = mosquitto_connect(client_, settings_.url.host.c_str(), settings_.url.port,
                                     static_cast<int>(request.keepalive.count()));
  if (code != MOSQ_ERR_SUCCESS) return errorText(code);
  // The handshake goes on in the loop: its alert tells why a certificate
  // was refused.
  if (auto* ssl = static_cast<SSL*>(mosquitto_ssl_get(client_))) {
    SSL_set_info_callback(ssl, watchHandshake);
  }
  return {};
}

std::string MosquittoClient::poll(std::chrono::milliseconds wait, WakeEvent& wake) {
  const int socket = client_ != nullptr ? mosquitto_socket(client_) : -1;
  if (socket < 0) return errorText(MOSQ_ERR_NO_CONN);
  std::array<pollfd, 2> watched{
      pollfd{socket, static_cast<short>(POLLIN | (mosquitto_want_write(client_) ? POLLOUT : 0)), 0},
      pollfd{wake.fd(), POLLIN, 0}};
  if (::poll(watched.data(), watched.size(), static_cast<int>(wait.count())) < 0 &&
      errno != EINTR) {
    return errorText(MOSQ_ERR_ERRNO);
  }
  if ((watched[1].revents & POLLIN) != 0) wake.take();
  int code = MOSQ_ERR_SUCCESS;
  if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    code = mosquitto_loop_read(client_, 1);
  }
  if (code == MOSQ_ERR_SUCCESS && mosquitto_want_write(client_)) {
    code = mosquitto_loop_write(client_, 1);
  }
  if (code == MOSQ_ERR_SUCCESS) code = mosquitto_loop_misc(client_);
  return code == MOSQ_ERR_SUCCESS ? std::string() : errorText(code);
}

BrokerLink::Handed MosquittoClient::publish(const MqttMessage& message) {
  int id = 0;
  const int code = mosquitto_publish(client_, &id, message.topic.c_str(),
                                     static_cast<int>(message.payload.size()),
                                     message.payload.data(), message.qos, message.retain);
  if (code != MOSQ_ERR_SUCCESS) return Handed{.taken = false, .id = 0, .problem = errorText(code)};
  return Handed{.taken = true, .id = id, .problem = {}};
}

bool MosquittoClient::backlogged() const {
  return client_ != nullptr && mosquitto_want_write(client_);
}

void MosquittoClient::disconnect() {
  if (client_ != nullptr) mosquitto_disconnect(client_);
}

void MosquittoClient::close() {
  if (client_ != nullptr) mosquitto_destroy(client_);
  client_ = nullptr;
}

}  // namespace rocof
