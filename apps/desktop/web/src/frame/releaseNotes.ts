// The release notes that "What's new" shows after an update, newest first.
// Each note may name a feature key; such a note shows only while it is on.
import type { Language } from '../i18n/catalogues';

export interface ReleaseNotes {
  version: string;
  features?: (string | null)[];
  notes: Partial<Record<Language, string[]>>;
}

export const RELEASE_NOTES: readonly ReleaseNotes[] = [
  {
    version: '0.1.11',
    notes: {
      en: [
        'The status-bar menu and the charm’s right-click menu now show the same list.',
        'Open Swaylet… sizes the main window to the screen your charm hangs on.',
        'A card at the bottom of the side bar tells you when a newer version is out.',
        'The About page lists the maker’s pages and a way to send feedback.',
      ],
      ta: [
        'நிலைப்பட்டி மெனுவும் தாயத்தின் வலது-கிளிக் மெனுவும் இப்போது ஒரே பட்டியலைக் காட்டுகின்றன.',
        'Swaylet-ஐத் திற… உங்கள் தாயத்து தொங்கும் திரைக்கு ஏற்ப முதன்மைச் சாளரத்தை அமைக்கிறது.',
        'புதிய பதிப்பு வந்தால் பக்கப்பட்டியின் கீழே ஒரு அட்டை சொல்லும்.',
        'பற்றி பக்கத்தில் உருவாக்குநரின் பக்கங்களும் கருத்து அனுப்பும் வழியும் உள்ளன.',
      ],
      hi: [
        'स्टेटस-बार मेनू और चार्म का राइट-क्लिक मेनू अब एक ही सूची दिखाते हैं।',
        'Swaylet खोलें… मुख्य विंडो को उस स्क्रीन के हिसाब से बनाता है जिस पर चार्म लटका है।',
        'नया संस्करण आने पर साइड बार के नीचे एक कार्ड बताता है।',
        'परिचय पेज पर निर्माता के पेज और फ़ीडबैक भेजने का तरीका है।',
      ],
      ms: [
        'Menu bar status dan menu klik kanan azimat kini menunjukkan senarai yang sama.',
        'Buka Swaylet… menyesuaikan tetingkap utama dengan skrin tempat azimat anda tergantung.',
        'Kad di bawah bar sisi memberitahu apabila versi baharu keluar.',
        'Halaman Perihal menyenaraikan halaman pembuat dan cara menghantar maklum balas.',
      ],
    },
  },
  {
    version: '0.1.10',
    features: ['buddy', 'buddy', null, null],
    notes: {
      en: [
        'Your desk buddy can be called in any time from the menu.',
        'Pause the desk buddy for an hour or for the rest of the day.',
        'Pick which screen the charm hangs on from the Display menu.',
        'Favourite charms are one click away in the menu.',
      ],
      ta: [
        'மெனுவிலிருந்து எப்போது வேண்டுமானாலும் மேசை நண்பனை அழைக்கலாம்.',
        'மேசை நண்பனை ஒரு மணி நேரம் அல்லது இன்று முழுவதும் இடைநிறுத்தலாம்.',
        'திரை மெனுவிலிருந்து தாயத்து தொங்கும் திரையைத் தேர்வுசெய்யலாம்.',
        'பிடித்த தாயத்துகள் மெனுவில் ஒரே கிளிக்கில் கிடைக்கும்.',
      ],
      hi: [
        'मेनू से कभी भी डेस्क साथी को बुलाएँ।',
        'डेस्क साथी को एक घंटे या आज भर के लिए रोकें।',
        'डिस्प्ले मेनू से चुनें कि चार्म किस स्क्रीन पर लटके।',
        'पसंदीदा चार्म मेनू में एक क्लिक पर हैं।',
      ],
      ms: [
        'Panggil rakan meja anda bila-bila masa dari menu.',
        'Jeda rakan meja selama sejam atau untuk sepanjang hari.',
        'Pilih skrin tempat azimat tergantung dari menu Paparan.',
        'Azimat kegemaran hanya satu klik dalam menu.',
      ],
    },
  },
  {
    version: '0.1.9',
    features: ['buddy.own', 'buddy.own', 'buddy.own', 'buddy.own', 'buddy'],
    notes: {
      en: [
        'Add your own reminders for the desk buddy.',
        'Own reminders can repeat every day or on the weekdays you pick.',
        'Add a reminder… in the menu opens a small quick-add box.',
        'Own reminders can end on a date you choose.',
        'The desk buddy walks in more gently.',
      ],
      ta: [
        'மேசை நண்பனுக்கு உங்கள் சொந்த நினைவூட்டல்களைச் சேர்க்கலாம்.',
        'சொந்த நினைவூட்டல்கள் தினமும் அல்லது நீங்கள் தேர்ந்த நாட்களில் வரலாம்.',
        'மெனுவில் நினைவூட்டலைச் சேர்… ஒரு சிறிய பெட்டியைத் திறக்கும்.',
        'சொந்த நினைவூட்டல்கள் நீங்கள் தேர்ந்த தேதியில் முடியலாம்.',
        'மேசை நண்பன் இப்போது மெதுவாக நடந்து வருகிறான்.',
      ],
      hi: [
        'डेस्क साथी के लिए अपने रिमाइंडर जोड़ें।',
        'अपने रिमाइंडर हर दिन या आपके चुने दिनों पर दोहराए जा सकते हैं।',
        'मेनू में रिमाइंडर जोड़ें… एक छोटा बॉक्स खोलता है।',
        'अपने रिमाइंडर आपकी चुनी तारीख पर ख़त्म हो सकते हैं।',
        'डेस्क साथी अब आराम से चलकर आता है।',
      ],
      ms: [
        'Tambah peringatan anda sendiri untuk rakan meja.',
        'Peringatan sendiri boleh berulang setiap hari atau pada hari yang anda pilih.',
        'Tambah peringatan… dalam menu membuka kotak tambah pantas.',
        'Peringatan sendiri boleh tamat pada tarikh pilihan anda.',
        'Rakan meja kini berjalan masuk dengan lebih lembut.',
      ],
    },
  },
  {
    version: '0.1.7',
    features: ['buddy', 'greetings', 'greetings', 'greetings', 'greetings.festivals', 'fun'],
    notes: {
      en: [
        'Meet the desk buddy: gentle reminders for water, breaks and eye rest.',
        'Send greetings with a charm.',
        'Greetings can carry a short message of your own.',
        'Pick a greeting style that suits the moment.',
        'Festival greetings appear on their day.',
        'A new fun corner with small games.',
      ],
      ta: [
        'மேசை நண்பனைச் சந்தியுங்கள்: தண்ணீர், ஓய்வு, கண் ஓய்வுக்கு மென்மையான நினைவூட்டல்கள்.',
        'தாயத்துடன் வாழ்த்துகளை அனுப்புங்கள்.',
        'வாழ்த்துகளில் உங்கள் சொந்தச் சிறு செய்தியைச் சேர்க்கலாம்.',
        'தருணத்திற்கு ஏற்ற வாழ்த்து பாணியைத் தேர்ந்தெடுங்கள்.',
        'பண்டிகை வாழ்த்துகள் அந்த நாளில் தோன்றும்.',
        'சிறு விளையாட்டுகளுடன் புதிய வேடிக்கை மூலை.',
      ],
      hi: [
        'मिलिए डेस्क साथी से: पानी, ब्रेक और आँखों के आराम के लिए हल्के रिमाइंडर।',
        'चार्म के साथ शुभकामनाएँ भेजें।',
        'शुभकामनाओं में अपना छोटा संदेश जोड़ें।',
        'मौक़े के हिसाब से शुभकामना की शैली चुनें।',
        'त्योहार की शुभकामनाएँ उसी दिन दिखती हैं।',
        'छोटे खेलों वाला नया मज़ेदार कोना।',
      ],
      ms: [
        'Kenali rakan meja: peringatan lembut untuk minum air, rehat dan rehatkan mata.',
        'Hantar ucapan dengan azimat.',
        'Ucapan boleh membawa mesej pendek anda sendiri.',
        'Pilih gaya ucapan yang sesuai dengan saatnya.',
        'Ucapan perayaan muncul pada harinya.',
        'Sudut hiburan baharu dengan permainan kecil.',
      ],
    },
  },
  {
    version: '0.1.6',
    notes: {
      en: ['Charms swing more smoothly on their cord.', 'Start-up is quicker.'],
      ta: ['தாயத்துகள் கயிற்றில் இன்னும் மென்மையாக ஆடுகின்றன.', 'தொடக்கம் வேகமாக உள்ளது.'],
      hi: ['चार्म अपनी डोरी पर और सहजता से झूलते हैं।', 'शुरुआत अब तेज़ है।'],
      ms: ['Azimat berayun lebih lancar pada talinya.', 'Permulaan lebih pantas.'],
    },
  },
  {
    version: '0.1.5',
    notes: {
      en: ['Hide the charm and show it again from the menu.'],
      ta: ['மெனுவிலிருந்து தாயத்தை மறைத்து மீண்டும் காட்டலாம்.'],
      hi: ['मेनू से चार्म छिपाएँ और फिर दिखाएँ।'],
      ms: ['Sembunyikan azimat dan tunjukkan semula dari menu.'],
    },
  },
  {
    version: '0.1.4',
    notes: {
      en: [
        'Global shortcuts for showing the charm and playing its ritual.',
        'Shortcuts for the next and previous charm.',
        'Choose your own key combinations in the settings.',
        'The charm steps aside when your cursor comes near.',
        'Small fixes to the charm’s sounds.',
      ],
    },
  },
  {
    version: '0.1.3',
    notes: {
      en: [
        'Charm packs in the gallery.',
        'Mark charms as favourites.',
        'Favourites appear in the menu.',
        'The gallery remembers where you were.',
      ],
    },
  },
  {
    version: '0.1.2',
    notes: {
      en: [
        'More charms in the gallery.',
        'Each charm has its own ritual when you tap it.',
        'Charms can play a soft sound.',
        'Choose the charm’s size.',
        'Choose the cord’s length.',
        'Steadier drawing on high-resolution screens.',
      ],
    },
  },
  {
    version: '0.1.1',
    notes: {
      en: [
        'Tap the charm for a saying.',
        'The charm remembers its place after a restart.',
        'Works with several screens.',
        'Settings for appearance and sound.',
        'Small fixes.',
      ],
    },
  },
  {
    version: '0.1.0',
    notes: {
      en: [
        'A lucky charm hangs from the top of your screen.',
        'Drag it and watch it swing.',
        'Open the gallery from the status-bar menu.',
      ],
      ta: [
        'உங்கள் திரையின் மேலிருந்து ஒரு அதிர்ஷ்டத் தாயத்து தொங்குகிறது.',
        'அதை இழுத்து ஆடுவதைப் பாருங்கள்.',
        'நிலைப்பட்டி மெனுவிலிருந்து காட்சியகத்தைத் திறக்கவும்.',
      ],
      hi: [
        'आपकी स्क्रीन के ऊपर से एक लकी चार्म लटकता है।',
        'उसे खींचें और झूलते देखें।',
        'स्टेटस-बार मेनू से गैलरी खोलें।',
      ],
      ms: [
        'Azimat tuah tergantung dari bahagian atas skrin anda.',
        'Seret dan lihat ia berayun.',
        'Buka galeri dari menu bar status.',
      ],
    },
  },
];

export function notesFor(
  version: string,
  language: Language,
  isOn: (key: string) => boolean,
  all: readonly ReleaseNotes[] = RELEASE_NOTES,
): string[] {
  const entry = all.find((candidate) => candidate.version === version);
  if (!entry) return [];
  const own = entry.notes[language];
  const notes = own && own.length > 0 ? own : (entry.notes.en ?? []);
  return notes.filter((_, index) => {
    const key = entry.features?.[index];
    return key === undefined || key === null || isOn(key);
  });
}
