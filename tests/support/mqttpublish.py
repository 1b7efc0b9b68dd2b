#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# An independent MQTT client for the tests: publishes the messages on
# standard input (base64 topic, a tab, base64 payload, one per line) in order
# at QoS 1 over one connection to 127.0.0.1:PORT, and ends once the broker
# has acknowledged every one.
import base64
import sys

import paho.mqtt.client as mqtt

port = int(sys.argv[1])
messages = []
for line in sys.stdin.read().splitlines():
    topic, payload = line.split("\t")
    messages.append((base64.b64decode(topic).decode("utf-8", "surrogateescape"),
                     base64.b64decode(payload)))

client = mqtt.Client(client_id="", clean_session=True)
client.max_inflight_messages_set(1)  # strictly in order
client.connect("127.0.0.1", port)
client.loop_start()
for topic, payload in messages:
    info = client.publish(topic, payload, qos=1)
    info.wait_for_publish()
    if info.rc != mqtt.MQTT_ERR_SUCCESS:
        sys.exit("publish failed: %s" % mqtt.error_string(info.rc))
client.disconnect()
client.loop_stop()
