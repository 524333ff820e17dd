#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <cstdint>
#include <vector>

class QTcpSocket;

namespace demo {

// One channel of the demo plant and how its value moves.
struct Channel {
    std::uint32_t number = 0;
    QString name;
    double min = 0;
    double max = 0;
    int divisor = 1;
};

// A plant of channels whose readings are a function of time, so that live
// values and history agree.
class Plant {
  public:
    bool Load(const QByteArray& mainDefs, QString& error);
    const std::vector<Channel>& Channels() const { return channels_; }
    const Channel* Find(std::uint32_t number) const;

    // time: days since 1899-12-30, local time.
    struct Reading {
        double value = 0;
        std::int32_t errorCode = 0;
    };
    Reading At(const Channel& channel, double time) const;

  private:
    std::vector<Channel> channels_;
};

// The measurement server: answers the log-on and the requests, pushes the
// current values once a second and answers queries from the plant's history.
class Server : public QObject {
    Q_OBJECT
  public:
    Server(Plant plant, QByteArray typeDefs, QByteArray mainDefs, QObject* parent = nullptr);
    bool Listen(quint16 port);
    quint16 Port() const { return server_.serverPort(); }

  private:
    static constexpr std::size_t kMaxFrameValues = 1000;
    struct Client {
        QTcpSocket* socket = nullptr;
        QByteArray input;
        bool wantsValues = false;
    };

    void Accept();
    void Read(Client* client);
    void Handle(Client* client, std::uint8_t kind, const QByteArray& payload);
    void Answer(Client* client, const QByteArray& payload);
    void SendFrame(Client* client, std::uint8_t kind, const QByteArray& payload);
    // One frame's payload per kMaxFrameValues channels.
    std::vector<QByteArray> CurrentValues(double now) const;
    QByteArray Spool(double start, double end, const std::vector<std::uint32_t>& channels) const;
    void Push();
    void Forget(QTcpSocket* socket);

    Plant plant_;
    QByteArray typeDefs_;
    QByteArray mainDefs_;
    QTcpServer server_;
    QTimer pushTimer_;
    QList<Client*> clients_;
};

// The sample main definitions widened to `channels` input channels: the
// missing ones come as more devices of the sample's two-channel type (as
// its first devices, with their channels numbered after every number in
// use) and one more group holding them. False, with the reason, when the
// sample already has more or the document would not fit one frame.
bool WidenPlant(QByteArray& mainDefs, int channels, QString& error);

// Local time now, as days since 1899-12-30.
double NowDays();

}  // namespace demo
