#!/usr/bin/env python3
"""A stand-in for LibreHardwareMonitor's web server on 127.0.0.1, for the Windows tests.

Usage: fake_lhm_server.py PORT_FILE MODE_FILE
Listens on a free port, which it writes to PORT_FILE, and answers GET /data.json the way
MODE_FILE says at the time of each request: good (a sensor tree with dots for decimals),
comma (with commas, as a German Windows writes them), slow (the good tree after 0.6 s),
huge (100 MB), broken (JSON cut short) or redirect (a 302 to another address).
"""
import http.server
import json
import os
import sys
import time

port_file, mode_file = sys.argv[1], sys.argv[2]


def sensor(sensor_id, text, kind, value):
    return {"id": 9, "Text": text, "Min": value, "Value": value, "Max": value,
            "SensorId": sensor_id, "Type": kind, "ImageURL": "", "Children": []}


def tree(decimal):
    number = lambda whole, tenths: f"{whole}{decimal}{tenths}"
    cpu = {"id": 2, "Text": "AMD Ryzen 7 5800X", "ImageURL": "images_icon/cpu.png", "Children": [
        {"id": 3, "Text": "Temperatures", "Children": [
            sensor("/amdcpu/0/temperature/2", "Core (Tctl/Tdie)", "Temperature",
                   number(47, 6) + " °C")]},
        {"id": 4, "Text": "Load", "Children": [
            sensor("/amdcpu/0/load/0", "CPU Total", "Load", number(12, 5) + " %")]}]}
    board = {"id": 5, "Text": "Nuvoton NCT6798D", "Children": [
        {"id": 6, "Text": "Fans", "Children": [
            sensor("/lpc/nct6798d/0/fan/1", "Fan #2", "Fan", "1875 RPM")]}]}
    return {"id": 0, "Text": "Sensor", "Min": "Min", "Value": "Value", "Max": "Max",
            "ImageURL": "", "Children": [{"id": 1, "Text": "DESKTOP", "Children": [cpu, board]}]}


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, body, status=200, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with open(mode_file) as f:
            mode = f.read().strip()
        try:
            if mode == "slow":
                time.sleep(0.6)
            if mode in ("good", "slow"):
                self.reply(json.dumps(tree(".")).encode())
            elif mode == "comma":
                self.reply(json.dumps(tree(",")).encode())
            elif mode == "broken":
                self.reply(json.dumps(tree("."))[:-40].encode())
            elif mode == "redirect":
                self.reply(b"", 302, [("Location", "http://127.0.0.2:8085/data.json")])
            elif mode == "huge":
                size = 100 * 1024 * 1024
                self.send_response(200)
                self.send_header("Content-Length", str(size))
                self.end_headers()
                chunk = b"[" * (1024 * 1024)
                for _ in range(size // len(chunk)):
                    self.wfile.write(chunk)
        except (BrokenPipeError, ConnectionResetError):
            pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".part", port_file)
server.serve_forever()
