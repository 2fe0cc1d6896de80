#!/usr/bin/env python3
"""Writes the seed corpora (corpus/NAME/) from the shipped data, the emulator's descriptors and
the examples of the tests and docs. Run it again when those change; the fuzzers grow their own
work corpus under build-fuzz from these."""
import json
import pathlib
import re
import shutil
import struct

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
DATA = ROOT / "data"
SEP = "\n~~~\n"


def text(path):
    return (DATA / path).read_text(encoding="utf-8")


def write(name, seeds):
    folder = HERE / "corpus" / name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for i, seed in enumerate(seeds):
        data = seed.encode("utf-8") if isinstance(seed, str) else bytes(seed)
        (folder / f"seed-{i:02d}").write_bytes(data)


def descriptors():
    source = (ROOT / "emulator" / "descriptors.cpp").read_text()
    found = []
    for body in re.findall(r"constexpr std::uint8_t k\w+\[\] = \{(.*?)\};", source, re.S):
        body = re.sub(r"//[^\n]*", "", body)
        found.append(bytes(int(b, 16) for b in re.findall(r"0x[0-9A-Fa-f]{2}", body)))
    return found


def descriptor_seeds():
    seeds = []
    for d in descriptors():
        seeds.append(struct.pack("<H", len(d)) + d)
        seeds.append(struct.pack("<H", len(d)) + d + bytes([1, 2, 0x04, 0xFF, 0, 0x80]))
    return seeds


def answers(flags, count, status=0, fill=0x11):
    """A flags byte, then count well-formed answers with the status and data bytes given."""
    seed = bytearray([flags])
    for i in range(count):
        seed += bytes([0x80, status]) + bytes((fill + i + j) & 0xFF for j in range(56))
    return seed


def readback_seeds():
    # The keyboard's layout read: begin, information block, table length, tables, end; then
    # the settings block, the information block and the status.
    seeds = [answers(0, 40), answers(1, 60, fill=0x20), answers(0, 8, status=0xFF),
             answers(0, 3) + bytes([0xFF, 0xFE, 0x05, 1, 2, 3, 4, 5, 6])]
    info = bytearray(answers(0, 40, fill=0))
    info[1 + 58 + 2 + 5] = 104   # key count in the information block's answer
    seeds.append(info)
    return seeds


def profile_seeds():
    config = '{"LightInfo": [[{"Guid": "custom"}], [], [], []]}'
    effect = '{"LEDEffectList": [{"LEDREGMode": 1, "red": 255, "Time": 100, "Cyle": 2}]}'
    macros = '{"MacroInfo": [{"MacroName": "burst"}, {"MacroName": "reload"}]}'
    lights = text("DefaultData/default_light.json")
    seeds = []
    for kind, name in enumerate(["MousePad.Json", "keyboard.Json", "mouse.Json", "HD.Json"]):
        profile = text("DefaultData/" + name)
        seeds.append(str(kind) + SEP.join([profile, config, effect, macros, lights]))
        seeds.append(str(kind) + profile[: len(profile) // 2])
    seeds.append("1" + '{"Device": [{"LightInfo": {"SelectItem": 0, "Light": 300, "Red": -1},'
                 ' "KeyList": [{"Assignment": 1e30}, 5, null], "SystemStages": {"Repeat": "x"},'
                 ' "CustomLightGroup": 3}]}' + SEP + config)
    seeds.append("2" + '{"Device": [{"DPIStages": {"StageActive": 9, "Stages": [1, {"x": 2}]}}]}')
    seeds.append("3" + '{"Device": [{"EQHzValueInfo": [[1,2,3], "x", {}],'
                 ' "CustomEQNameInfo": [{"Name": "mine"}, 7]}]}')
    return seeds


def profile_list_seeds():
    profile = text("DefaultData/keyboard.Json")
    good = json.dumps({"profilelist": [
        {"profilename": "profile1", "profileUUID": "p1"},
        {"profilename": "Game", "profileUUID": "2024_03_07_09_05_01_042"}],
        "profileselect": 1})
    small = '{"Device": [{"LightInfo": {"Light": 1}}], "profilename": "x", "profileUUID": "y"}'
    ops = "".join(chr(c) for c in [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 2, 6, 6])
    return [
        SEP.join([good, small, small, "Renamed", ops]),
        SEP.join([good, profile, profile, "  ", ops[::-1]]),
        SEP.join(['{"profilelist": [{"profilename": "a", "profileUUID": "../a"}]}', small]),
        SEP.join(['{"profilelist": [{"profilename": "a", "profileUUID": "p1"},'
                  ' {"profilename": "A", "profileUUID": "p1"}], "profileselect": 7}', small,
                  "[]", "a", ops]),
        SEP.join(["", small, '{"Device": [], "profilename": "GAME", "profileUUID": "z"}',
                  "game", "\x03\x05\x01\x06"]),
        SEP.join(["{not json", "", "", "", "\x08\x01\x01"]),
    ]


def settings_seeds():
    ini = "[SKINIMAGE]\r\nFLAGS=1\r\nIMAGE=skin/1.png\r\n\r\n[Other]\r\nkey=value\r\n"
    return [
        SEP.join(['{"Language_ID": 1033}', ini, "\x00", "skin/2.png"]),
        SEP.join(['{"Language_ID": 2052, "window": {"x": 10, "y": 1.5}, "list": [1, "a"]}',
                  "; comment\n[skinimage]\nimage = old\n", "\x05", "/home/u/My Pictures/a b.jpg"]),
        SEP.join(['{"Language_ID": "1033"}', "", "\x01", ""]),
        SEP.join(["[1033]", "[SKINIMAGE\nIMAGE", "\x0e", "x=y"]),
        SEP.join(["\ufeff{\"Language_ID\": 99, // comment\n \"a\": null}", "IMAGE=1\n[SKINIMAGE]",
                  "\x02", "\u56fe.png"]),
    ]


def language_seeds():
    config = text("DefaultData/Language.config")
    cn, en = text("lang/lan_cn.json"), text("lang/lan_en.json")
    small = '{"title": "%d items", "x": "100%", "y": 5}'
    return [
        SEP.join([config, cn, en, "zh_CN.UTF-8"]),
        SEP.join([config, small, small, "en"]),
        SEP.join(['{"Language": [{"Language_ID": 1, "Language_file": "../x", "Language_name": "C"},'
                  ' {"Language_ID": 2, "Language_file": "lan_en.json", "Language_name": "en-GB"},'
                  ' {"Language_ID": 2.5, "Language_file": "lan_cn.json", "Language_name": "zh"}]}',
                  small, "[]", "en_GB@euro"]),
        SEP.join(['{"Language": {}}', "", "", "POSIX"]),
    ]


def control_seeds():
    source = (ROOT / "tests" / "control_server_test.cpp").read_text()
    lines = sorted(set(re.findall(r'(\{"op":"[a-z-]+"[^\n]*?\})\s*(?:\)|")', source)))
    requests = [l for l in lines if '" +' not in l]
    answers_ = [
        '{"id":1,"ok":true,"on":false}',
        '{"id":2,"ok":true,"header":[2,3,0,2],"count":2,"rows":[{"vendorId":12815,"productId":20565,'
        '"kind":1},{"vendorId":12815,"productId":20566,"kind":2}]}',
        '{"id":3,"ok":true,"current":1,"languages":[{"index":0,"name":"zh_CN"},'
        '{"index":1,"name":"en_US"}]}',
        '{"id":4,"ok":true,"stdout":"keyboard\\n","stderr":"","status":0}',
        '{"id":5,"ok":false,"error":"unknown-op","message":"no request \\"fly\\""}',
        '{"event":"host-lighting-changed","on":true}',
    ]
    seeds = ["\n".join(requests[i:i + 4]) for i in range(0, len(requests), 4)]
    seeds += answers_
    return seeds


def bus_seeds():
    pad = ("0600ff0901a101850515002600ff750895030901810209019102c0")
    return [
        "\n".join(['{"op":"hello","id":1,"version":1,"role":"host"}', '{"op":"enumerate","id":2}',
                   '{"op":"open","id":3,"path":"virtual:keyboard#vid_320f&pid_5055&mi_01&col04"}',
                   '{"op":"write","id":4,"handle":1,"data":"04' + "00" * 63 + '"}',
                   '{"op":"close","id":5,"handle":1}', '{"op":"watch"}']),
        "\n".join(['1{"op":"hello","version":1,"role":"device"}',
                   '1{"op":"announce","name":"pad2","vendorId":4660,"productId":22136,'
                   '"interfaces":[{"number":2,"descriptor":"' + pad + '"}]}',
                   '{"op":"hello","version":1,"role":"host"}',
                   '{"op":"open","id":7,"path":"virtual:pad2#vid_1234&pid_5678&mi_02"}',
                   '{"op":"write","id":8,"handle":1,"data":"05010203"}',
                   '1{"op":"input","interface":2,"data":"05030201"}']),
        "\n".join(['2{"op":"hello","version":1,"role":"control"}',
                   '2{"op":"plug","name":"keyboard"}', '2{"op":"status"}',
                   '2{"op":"fault","name":"keyboard","kind":"no-answer","nth":1}',
                   '2{"op":"power","name":"mouse-receiver","on":false}',
                   '2{"op":"profile","name":"keyboard","slot":1}',
                   '2{"op":"set","name":"keyboard","byte":22,"value":1}',
                   '2{"op":"reset","name":"keyboard"}', '2{"op":"emit","name":"keyboard","code":4097}',
                   '2{"op":"unplug","name":"keyboard"}']),
        '{"op":"enumerate"}\n{"op":"hello","version":2,"role":"host"}\n{"id":-1}\n[1]\n{"op":7}',
    ]


def bus_client_seeds():
    hello = '{"id":$id,"ok":true,"version":1,"server":"quillmark-virtual"}'
    status = ('{"id":$id,"ok":true,"devices":[{"name":"keyboard","plugged":true,"receiver":false,'
              '"powered":true,"vendorId":12815,"productId":20565},{"name":"pad2","plugged":true,'
              '"external":true,"vendorId":4660,"productId":22136}]}')
    ok = '{"id":$id,"ok":true}'
    paths = ('{"id":$id,"ok":true,"paths":["virtual:keyboard#vid_320f&pid_5055&mi_01&col04",'
             '"virtual:mouse#vid_320f&pid_5056&mi_01"]}')
    opened = ('{"id":$id,"ok":true,"handle":1,"vendorId":12815,"productId":20565,'
              '"versionNumber":263,"collection":4,"descriptor":"0600ff0901a101850515002600ff7508'
              '95030901810209019102c0"}')
    written = ('{"id":$id,"ok":true,"written":64}\n{"event":"input","handle":1,"data":"0401"}\n'
               '{"event":"input","handle":2,"data":"00"}\n{"event":"closed","handle":1}')
    return [
        "\n\n".join([hello, status, ok, ok, hello, paths, '{"id":$id,"ok":true,"exists":true}',
                      hello, opened, written]),
        "\n\n".join([hello, '{"id":$id,"ok":false,"error":"not-found","message":"x"}', ok, ok,
                      hello, '{"event":"changed"}\n' + paths, '{"id":$id,"ok":true}', hello,
                      opened.replace('"handle":1', '"handle":-1')]),
        "\n\n".join(['{"id":null,"ok":false,"error":"malformed","message":"?"}', "not json",
                      '{"ok":"yes"}', '{"id":$id,"ok":true,"paths":"x"}']),
    ]


def key_codes_seeds():
    return [bytes([0x20, 0x05, 0x04, 0, 1]) + b"ctrl+alt+a",
            bytes([0x30, 0xCD, 0x00, 1, 2]) + b"media:play",
            bytes([0xA0, 0x1B, 0x00, 2, 4]) + b"macro:Reload",
            bytes([0xFF, 0xFF, 0xFF, 0, 0]) + b"200005"]


def colour_options_seeds():
    shipped = text("DefaultData/color_option_info.config")
    return [shipped, shipped.replace('"0"', '"1"'), '{"coloroptioninfo": []}',
            '{"coloroptioninfo": {"palletDialogcoloroption": [{"color": "#zz"}],'
            ' "palletDialogcoloroption_selectitem": 99}}', "{ broken"]


def audio_styles_seeds():
    shipped = text("DefaultData/AudioFile.json")
    return [shipped, shipped.replace('"nAudioStyle" : 0', '"nAudioStyle" : 9'),
            '{"Device": {"nStyleR0": 300, "nStyleG0": -4, "nStyleName1": 7}}',
            '{"Device": []}', "[1, 2]", "{ broken"]


def transport_seeds():
    return [answers(0, 30), answers(1, 40, fill=0x40), answers(0, 5, status=0xFE),
            bytes([0, 0xFF, 0xFE, 0x3F]) + bytes(64)]


def update_answer_seeds():
    date = '{\n   "updatelasttime" : {\n      "value" : "2026-1-5"\n   }\n}\n'
    offer = ('{"path":"https://update.example/p/quillmark.deb","name":"quillmark.deb",'
             '"version_name":"1.2.3","version":"10203","device_id":0,'
             '"sha256":"' + "ab" * 32 + '"}')
    return [offer + SEP + date,
            '{"path":"http://127.0.0.1:8080/fw.bin","name":"fw.bin","version":"1a5"}' + SEP + "",
            "{}" + SEP + "{ broken",
            '{"path":"https://h/p","name":"../../x","version":"2"}' + SEP + '{"updatelasttime":7}',
            '{"path":"https://h/p","name":"p","version":2,"device_id":"3"}' + SEP + "null"]


def autostart_seeds():
    # An entry's text, then a program path to write an entry for.
    return ["[Desktop Entry]\nType=Application\nExec=quillmark --minimized\nHidden=true\n\n~~~\n"
            "/usr/bin/quillmark",
            "[Desktop Entry]\r\nX-GNOME-Autostart-enabled=false\r\n\n~~~\n"
            "/home/a b/\"q\"$HOME`x`\\y%z/quillmark",
            "no entry at all\n~~~\n/opt/q\nmark"]


def sdk_packet_seeds():
    """The OpenRGB SDK requests of the protocol's worked example, as a client sends them."""
    def packet(device, pid, payload=b""):
        return b"ORGB" + struct.pack("<III", device, pid, len(payload)) + payload

    def sized(body):
        return struct.pack("<I", len(body) + 4) + body

    colours = bytes([0xFF, 0, 0, 0, 0, 0, 0xFF, 0])
    mode = (struct.pack("<I", 0) + struct.pack("<H", 7) + b"Direct\0" +
            struct.pack("<12I", 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1) + struct.pack("<H", 0))
    return [
        packet(0, 40, struct.pack("<I", 5)) + packet(0, 50, b"nodejs\0") + packet(0, 0),
        packet(1, 1, struct.pack("<I", 3)) + packet(1, 1),
        packet(1, 1050, sized(struct.pack("<H", 2) + colours)),
        packet(1, 1051, sized(struct.pack("<IH", 0, 2) + colours)),
        packet(1, 1052, struct.pack("<I", 1) + bytes([0, 0xFF, 0, 0])),
        packet(1, 1100) + packet(1, 1101, sized(mode)) + packet(1, 1102, sized(mode)),
        packet(0, 150) + packet(0, 200) + packet(0, 140) + packet(1, 1000, struct.pack("<ii", 0, 4)),
        b"ORGB" + struct.pack("<III", 0, 1050, 0xFFFFFFFF),
    ]


def audio_frame(kind, values):
    body = b"".join(struct.pack("<i", v) for v in values)
    return b"QA" + struct.pack("<HI", kind, len(body)) + body


def audio_packet_seeds():
    """Frames of the audio companion's protocol: each type, short and over-long payloads, a
    stream of several, a broken header."""
    return [audio_frame(100, [0, 0]) + audio_frame(100, [3, 0]) + audio_frame(100, [1, 0]),
            audio_frame(1, list(range(500))),
            audio_frame(1, [7, 8, 9]) + b"\x01\x02",
            audio_frame(2, [255, 128, 0, 1, 2, 3]),
            audio_frame(2, [1, 2, 3, 4, 5, 6, 7]),
            audio_frame(10, [200, 0, 7] + [0] * 7),
            audio_frame(11, [2, 123456, 0]) + audio_frame(1, [2000] * 500),
            audio_frame(100, [9, 0]),
            b"QA\x01\x00\xd1\x07\x00\x00",
            b"QB\x01\x00\x00\x00\x00\x00"]


def wav_file(fmt, channels, rate, bits, data, extensible=False):
    block = channels * bits // 8
    body = struct.pack("<HHIIHH", 0xFFFE if extensible else fmt, channels, rate, rate * block,
                       block, bits)
    if extensible:
        body += struct.pack("<HHIH", 22, bits, 0, fmt) + b"\x00" * 14
    chunks = b"fmt " + struct.pack("<I", len(body)) + body
    chunks += b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


def wav_seeds():
    """WAV files of each encoding the companion plays, a cut one and a few it refuses."""
    pcm16 = b"".join(struct.pack("<h", v) for v in (0, 12000, -32768, 32767))
    return [wav_file(1, 1, 48000, 16, pcm16),
            wav_file(1, 2, 44100, 16, pcm16),
            wav_file(1, 1, 8000, 8, bytes([0, 128, 255, 7])),
            wav_file(1, 1, 96000, 24, bytes(range(12))),
            wav_file(3, 1, 48000, 32, struct.pack("<ffff", 0.5, -2.0, float("nan"), 1.0)),
            wav_file(1, 2, 48000, 32, bytes(range(16)), extensible=True),
            wav_file(1, 1, 48000, 16, pcm16)[:-3],
            wav_file(2, 1, 48000, 4, b"\x01\x02"),
            b"RIFF\x00\x00\x00\x00WAVE"]


if __name__ == "__main__":
    write("descriptor", descriptor_seeds())
    write("transport", transport_seeds())
    write("key-codes", key_codes_seeds())
    write("readback", readback_seeds())
    write("profile", profile_seeds())
    write("profile-list", profile_list_seeds())
    write("settings", settings_seeds())
    write("language", language_seeds())
    write("control", control_seeds())
    write("bus", bus_seeds())
    write("bus-client", bus_client_seeds())
    write("colour-options", colour_options_seeds())
    write("audio-styles", audio_styles_seeds())
    write("update-answer", update_answer_seeds())
    write("autostart", autostart_seeds())
    write("sdk-packet", sdk_packet_seeds())
    write("audio-packet", audio_packet_seeds())
    write("wav", wav_seeds())
